#!/usr/bin/env bash
# Measures what a host and a user meet, for an older build beside this one, in one run:
#   - the warm-up curve of a fresh hosted instance and a second hosted instance (BM_Hosted*),
#   - the steady host block and the start-up figures (BM_HostBlockThroughVst3, BM_FreshProcess*),
#   - the idle standalone instrument's share of a core over 30 s, both programs side by side, and
#     an empty window's, the toolkit's floor on the display, and a window with the toolkit's pointer
#     pollers (a text field, a tooltip window).
#
# Usage: tools/measure-realtime.sh BEFORE_DIR [BUILD_DIR] [--idle-only]
# BEFORE_DIR holds the older build's ZephrinModularFX.vst3, zephrin.jar, libZephrinCommon.so,
# ZephrinModular (standalone) and zephrin_bench; BUILD_DIR is this build tree (default build/).
# Prints the load average first: measure on a quiet machine.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
before="$(cd "$1" && pwd)"
build="$(cd "${2:-$root/build}" && pwd)"
idle_only="${3:-}"
display="$root/tools/with-display.sh"
java_home="${ZEPHRIN_JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}"
artefacts="$build/src/ZephrinModular_artefacts/RelWithDebInfo"

echo "== $(date -u)   load: $(cut -d' ' -f1-3 /proc/loadavg)   cores: $(nproc)"

run_bench() { # label program filter [env...]
    local label="$1" program="$2" filter="$3"
    shift 3
    echo "-- $label"
    env "$@" "$display" "$program" --benchmark_filter="$filter" 2>/dev/null | grep -E '^BM_'
}

hosted='BM_Hosted'
steady='BM_HostBlockThroughVst3/rate:(44100|48000)/block:256/'
startup='BM_FreshProcess(FirstInstance|SecondInstance)'

if [ "$idle_only" != "--idle-only" ]; then
run_bench "before: hosted" "$build/bench/zephrin_bench" "$hosted" \
    ZEPHRIN_BENCH_VST3="$before/ZephrinModularFX.vst3" ZEPHRIN_BENCH_JAR="$before/zephrin.jar"
run_bench "after: hosted" "$build/bench/zephrin_bench" "$hosted"
run_bench "before: steady blocks and start-up" "$before/zephrin_bench" "$steady|$startup"
run_bench "after: steady blocks and start-up" "$build/bench/zephrin_bench" "$steady|$startup"

# The host's audio thread ("host-audio") of a fresh hosted instance, its first 5,000 blocks at
# 44.1 kHz: waits on contended locks (futex) and heap growth (brk, mmap, mprotect), by strace.
trace_audio() { # label [env...]
    local label="$1" trace
    shift
    trace="$(mktemp)"
    env "$@" "$display" strace -f -o "$trace" -e trace=prctl,futex,brk,mmap,munmap,mprotect \
        "$build/bench/zephrin_bench" --fresh-process hosted-warm-up-44100 >/dev/null 2>&1 || true
    local tid
    tid="$(grep -m1 'host-audio' "$trace" | cut -d' ' -f1)"
    echo "-- $label: system calls of the host's audio thread in its first 5,000 blocks"
    grep "^$tid " "$trace" | grep -v -e prctl -e resumed -e exited | sed -E 's/^[0-9]+ +futex\([^,]*, (FUTEX_[A-Z_]+).*/futex \1/; s/^[0-9]+ +([a-z_]+)\(.*/\1/' | sort | uniq -c
    rm -f "$trace"
}

trace_audio "before" ZEPHRIN_BENCH_VST3="$before/ZephrinModularFX.vst3" ZEPHRIN_BENCH_JAR="$before/zephrin.jar"
trace_audio "after"
fi

# The idle standalone: each program in private folders with the system's Java runtime, its window
# open, nothing happening; user and system time from /proc over 30 s after 15 s to settle.
idle_layout() { # folder program-dir
    local folder="$1" from="$2"
    mkdir -p "$folder/home" "$folder/common/Zephrin/ZRE17"
    ln -sfn "$java_home" "$folder/common/Zephrin/ZRE17/64"
    cp "$from/zephrin.jar" "$from/libZephrinCommon.so" "$folder/common/Zephrin/"
}

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
idle_layout "$scratch/before" "$before"
mkdir -p "$scratch/after-files"
cp "$build/java/zephrin.jar" "$build/src/common-library/libZephrinCommon.so" "$scratch/after-files/"
idle_layout "$scratch/after" "$scratch/after-files"

cat > "$scratch/idle.sh" <<EOF
#!/usr/bin/env bash
start() { HOME="\$1/home" ZEPHRIN_COMMON_ROOT="\$1/common" "\$2" >/dev/null 2>&1 & echo \$!; }
ticks() { awk '{ print \$14 + \$15 }' "/proc/\$1/stat"; }
b=\$(start "$scratch/before" "$before/ZephrinModular")
a=\$(start "$scratch/after" "$artefacts/Standalone/ZephrinModular")
sleep 15
b0=\$(ticks \$b); a0=\$(ticks \$a)
sleep 30
b1=\$(ticks \$b); a1=\$(ticks \$a)
hz=\$(getconf CLK_TCK)
echo "-- idle standalone, share of one core over 30 s"
awk -v t=\$((b1 - b0)) -v hz=\$hz 'BEGIN { printf "before: %.2f %%\n", 100 * t / hz / 30 }'
awk -v t=\$((a1 - a0)) -v hz=\$hz 'BEGIN { printf "after:  %.2f %%\n", 100 * t / hz / 30 }'
kill \$b \$a
sleep 3
kill -9 \$b \$a 2>/dev/null
wait
EOF
chmod +x "$scratch/idle.sh"
"$display" "$scratch/idle.sh"

# The toolkit's floor on this display: an empty window of its own, nothing of ours.
echo "-- the toolkit's floor: an empty window, share of one core over 30 s"
"$display" "$build/bench/zephrin_bench" --fresh-process idle-bare-window 2>/dev/null \
    | awk '/core_pct/ { printf "empty window: %.2f %%\n", $3 }'
echo "-- the same window with a text field and a tooltip window, the toolkit's pointer pollers"
"$display" "$build/bench/zephrin_bench" --fresh-process idle-window-with-text-field-and-tooltips 2>/dev/null \
    | awk '/core_pct/ { printf "window with pollers: %.2f %%\n", $3 }'

echo "== done $(date -u)   load: $(cut -d' ' -f1-3 /proc/loadavg)"
