#!/usr/bin/env bash
# Configures and builds one build tree. Usage: tools/build.sh BUILD_DIR [cmake options...] [-- targets...]
# The tree is configured only when it has never been, or when the options differ from the last
# time; otherwise the build tool alone decides what is out of date.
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
# The test programs use a precompiled header; ccache caches them and what includes them only so.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros"

jobs="${ZEPHRIN_JOBS:-$(nproc)}"

configure_args=(-DCMAKE_BUILD_TYPE="${ZEPHRIN_BUILD_TYPE:-RelWithDebInfo}" "${cmake_args[@]}")
options_stamp="$build_dir/zephrin-configure-options.txt"
wanted_options="$(printf '%s\n' "$root" "${configure_args[@]}")"

if [ ! -f "$build_dir/CMakeCache.txt" ] || [ ! -f "$options_stamp" ] \
    || [ "$(cat "$options_stamp")" != "$wanted_options" ]; then
    generator_args=()
    # A tree keeps the generator it was made with; a new one gets Ninja when there is one.
    if [ ! -f "$build_dir/CMakeCache.txt" ] && [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null; then
        generator_args=(-G Ninja)
    fi
    rm -f "$options_stamp"
    cmake -S "$root" -B "$build_dir" "${generator_args[@]}" "${configure_args[@]}"
    printf '%s\n' "$wanted_options" > "$options_stamp"
fi

if [ ${#targets[@]} -eq 0 ]; then
    cmake --build "$build_dir" -j "$jobs"
else
    cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"
fi
