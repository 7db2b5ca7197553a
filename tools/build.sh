#!/usr/bin/env bash
# Configures and builds one build tree. Usage: tools/build.sh BUILD_DIR [cmake options...] [-- targets...]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$1"
shift

cmake_args=()
targets=()
while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then
        shift
        targets=("$@")
        break
    fi
    cmake_args+=("$1")
    shift
done

# Object files are shared between build trees and clones through ccache.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

jobs="${ZEPHRIN_JOBS:-$(nproc)}"

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="${ZEPHRIN_BUILD_TYPE:-RelWithDebInfo}" "${cmake_args[@]}"

if [ ${#targets[@]} -eq 0 ]; then
    cmake --build "$build_dir" -j "$jobs"
else
    cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"
fi
