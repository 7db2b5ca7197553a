#!/usr/bin/env bash
# Measures what CI meets: a fresh clone in a temporary folder, .ci/run with CI=true, on two cores.
#   tools/measure-ci.sh [options] [REPOSITORY [REVISION]]
#     --cold          an empty compiler cache of the run's own, instead of the shared one
#     --sanitize      tools/test.sh --sanitize instead of .ci/run
#     --cores LIST    the CPUs the run may use, as taskset -c takes them (default 0,1)
#     --dir DIR       the folder to clone into, emptied first (default: one per kind of run under
#                     TMPDIR or /tmp, so that compiler-cache entries match from one run to the next
#                     as they do on a CI machine, whose checkout path stays the same)
#     --keep          leave the clone and its build tree behind
# REPOSITORY defaults to the one holding this script and REVISION to its HEAD (committed work only).
# Prints the wall time of the build and of the tests, the CPU time of each, the compiler cache's
# hits and misses, the load before and after, and where the full log is. The exit status is the
# run's. Other work on the machine slows the run: the load figures say how much there was.
set -uo pipefail

cold=0
sanitize=0
cores="0,1"
keep=0
dir=""
while [ $# -gt 0 ]; do
    case "$1" in
        --cold) cold=1 ;;
        --sanitize) sanitize=1 ;;
        --cores) cores="$2"; shift ;;
        --dir) dir="$2"; shift ;;
        --keep) keep=1 ;;
        -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
        -*) echo "unknown option: $1" >&2; exit 2 ;;
        *) break ;;
    esac
    shift
done

repository="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
revision="${2:-$(git -C "$repository" rev-parse HEAD)}"

kind="$([ "$cold" -eq 1 ] && echo cold || echo warm)$([ "$sanitize" -eq 1 ] && echo -sanitize)"
work="${dir:-${TMPDIR:-/tmp}/zephrin-ci-$kind}"
rm -rf "$work"
mkdir -p "$work"
clone="$work/clone"
log="$work/run.log"
marks="$work/marks"
mkdir -p "$marks"

git clone --quiet --no-local "$repository" "$clone" || exit 1
git -C "$clone" checkout --quiet --detach "$revision" || exit 1

run_env=(CI=true CCACHE_STATSLOG="$work/ccache-stats.log")
if [ "$cold" -eq 1 ]; then
    mkdir -p "$work/ccache"
    run_env+=(CCACHE_DIR="$work/ccache")
fi

# ctest is found on the PATH; this stand-in notes when the build ended and how much CPU the
# build's processes took (its parent has waited for all of them), then becomes the real one.
real_ctest="$(command -v ctest)"
mkdir -p "$work/bin"
cat > "$work/bin/ctest" <<EOF
#!/usr/bin/env bash
if [ ! -f "$marks/build-end" ]; then
    read -r -a stat < /proc/\$PPID/stat
    echo "\$EPOCHREALTIME \${stat[15]} \${stat[16]}" > "$marks/build-end"
fi
exec "$real_ctest" "\$@"
EOF
chmod +x "$work/bin/ctest"
run_env+=(PATH="$work/bin:$PATH")

if [ "$sanitize" -eq 1 ]; then
    command=(tools/test.sh --sanitize)
else
    command=(.ci/run)
fi

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
echo "Measuring ${command[*]} at $(git -C "$clone" log -1 --format='%h %s' | cut -c1-70)"
echo "on CPUs $cores, $([ "$cold" -eq 1 ] && echo "cold compiler cache" || echo "shared compiler cache"); log: $log"

# The run's CPU time is that of the children this shell waits for.
cd "$clone"
read -r -a stat_before < /proc/$$/stat
start=$EPOCHREALTIME
env "${run_env[@]}" taskset -c "$cores" "${command[@]}" > "$log" 2>&1
status=$?
end=$EPOCHREALTIME
read -r -a stat_after < /proc/$$/stat
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

ticks=$(getconf CLK_TCK)
cpu_total=$(( (stat_after[15] + stat_after[16] - stat_before[15] - stat_before[16]) ))

summary()
{
    awk -v start="$start" -v end="$end" -v ticks="$ticks" -v total="$cpu_total" \
        -v mark="$(cat "$marks/build-end" 2>/dev/null)" '
        function clock(s) { s = int (s + 0.5); return sprintf ("%d min %02d s", int (s / 60), s % 60) }
        BEGIN {
            wall = end - start
            if (mark != "") {
                split (mark, m, " ")
                build = m[1] - start
                buildCpu = (m[2] + m[3]) / ticks
                printf "build:  %s wall, %s CPU\n", clock(build), clock(buildCpu)
                printf "tests:  %s wall, %s CPU\n", clock(wall - build), clock(total / ticks - buildCpu)
            }
            printf "total:  %s wall, %s CPU\n", clock(wall), clock(total / ticks)
        }'
    grep -E '^[0-9]+% tests passed|^Total Test time' "$log"
    if [ -f "$work/ccache-stats.log" ]; then
        CCACHE_STATSLOG="$work/ccache-stats.log" ccache --show-log-stats \
            | grep -E '^ *(Hits|Misses|Uncacheable calls):' | sed 's/^ */compiler cache: /'
        awk '/^# / { file = $2 } /^cache_miss$/ { print file }' "$work/ccache-stats.log" > "$work/ccache-misses.txt"
    fi
    echo "load (1, 5, 15 min) before: $load_before; after: $load_after"
    echo "exit status: $status"
}
summary | tee "$work/summary.txt"

if [ -f "$clone/build/.ninja_log" ] || [ -f "$clone/build-sanitize/.ninja_log" ]; then
    for tree in build build-sanitize; do
        [ -f "$clone/$tree/.ninja_log" ] && cp "$clone/$tree/.ninja_log" "$work/$tree.ninja_log"
        [ -f "$clone/$tree/Testing/Temporary/CTestCostData.txt" ] \
            && cp "$clone/$tree/Testing/Temporary/CTestCostData.txt" "$work/$tree.CTestCostData.txt"
    done
fi
if [ "$keep" -eq 0 ]; then
    rm -rf "$clone" "$work/ccache"
    echo "kept in $work: the log, the build's .ninja_log, the compiler cache's misses and the tests' CTestCostData.txt"
fi
exit "$status"
