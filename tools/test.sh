#!/usr/bin/env bash
# Installs what is missing, builds everything (plug-ins, tests, benchmarks) and runs every test.
#   tools/test.sh              the normal build, in build/
#   tools/test.sh --sanitize   AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/
# Extra arguments after the options go to ctest (for example -L unit, -R Cabinet).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"

build_dir="$root/build"
cmake_args=()
if [ "${1:-}" = "--sanitize" ]; then
    shift
    build_dir="$root/build-sanitize"
    cmake_args+=(-DZEPHRIN_SANITIZE=ON)
fi

"$root/tools/build.sh" "$build_dir" "${cmake_args[@]}"

cd "$build_dir"
# One virtual screen for the whole run; GUI tests find it through DISPLAY.
exec "$root/tools/with-display.sh" ctest --output-on-failure -j "${ZEPHRIN_JOBS:-$(nproc)}" "$@"
