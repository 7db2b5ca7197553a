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
build_env=()
if [ "${1:-}" = "--sanitize" ]; then
    shift
    build_dir="$root/build-sanitize"
    cmake_args+=(-DZEPHRIN_SANITIZE=ON)
    # The build runs each plug-in once to write its LV2 manifest. Its threads are still running
    # when that step exits, where the leak check would stop them; the Java runtime, when
    # installed, handles SIGSEGV itself. The tests set their own options.
    build_env+=("ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1")
    # Leaks in other makers' code are listed, not reported; ours still fail a test.
    export LSAN_OPTIONS="suppressions=$root/tests/sanitizer-leaks.supp:print_suppressions=0"
elif [ "${CI:-}" = "true" ]; then
    # CI only runs the tests: no debug information saves a quarter of a cold build. Sanitizer
    # reports keep theirs, for the file and line of what they find.
    cmake_args+=(-DZEPHRIN_DEBUG_INFO=OFF)
fi

env "${build_env[@]}" "$root/tools/build.sh" "$build_dir" "${cmake_args[@]}"

cd "$build_dir"
# One virtual screen for the whole run; GUI tests find it through DISPLAY. Most tests wait (for
# the screen, Java threads, timers) more than they compute: twice as many tests as cores keep the
# cores busy, and the suite is steady at three per core.
test_jobs="${ZEPHRIN_TEST_JOBS:-$(( 2 * ${ZEPHRIN_JOBS:-$(nproc)} ))}"

# Every test makes temporary folders of its own; the run as a whole gets a home of its own as
# well, so that a test that writes before making them never reaches the user's files. The user's
# own folders are compared before and after: a run that changed them fails.
user_folders=("$HOME/.config/Zephrin" "$HOME/.config/RavodiZarid" "${ZEPHRIN_COMMON_ROOT:-/opt}/Zephrin")
snapshot() {
    for folder in "${user_folders[@]}"; do
        if [ -e "$folder" ]; then
            find "$folder" -printf '%y %m %s %p\n' | sort
            find "$folder" -type f -print0 | sort -z | xargs -0 -r sha256sum
        else
            echo "absent $folder"
        fi
    done
}
before="$(snapshot)"
test_home="$build_dir/test-home"
rm -rf "$test_home"
mkdir -p "$test_home"

set +e
HOME="$test_home" "$root/tools/with-display.sh" ctest --output-on-failure -j "$test_jobs" "$@"
status=$?
set -e

after="$(snapshot)"
if [ "$before" != "$after" ]; then
    echo "The test run changed the user's own folders (${user_folders[*]}):" >&2
    diff <(echo "$before") <(echo "$after") >&2 || true
    exit 1
fi
exit "$status"
