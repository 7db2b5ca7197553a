#!/usr/bin/env bash
# Both bundles, as VST3 and as LV2, on a stereo and on a mono track of a headless Ardour session
# (ardour7-lua, the "None (Dummy)" audio backend): each row loads a pass-through patch from a
# preset, checks that the track's output is its input sample for sample, saves, closes and opens
# the session again, and checks once more. A preset load must return within 10 s. The tests' plain
# gain plug-in (built with the same toolkit, none of our code) has rows of its own, at its default
# gain of one half, without a preset: where a host fault is the toolkit's and the host's, it shows
# there too.
#
# Usage: tools/ardour-sessions.sh [BUILD_DIR]   (default: build)
# ZEPHRIN_ARDOUR_ROWS, a regular expression, picks rows by "bundle form track" (e.g. "FX LV2 mono");
# ZEPHRIN_ARDOUR_KEEP=1 keeps the sessions, logs and home folder of the run.
# Exit status: 0 when every row passes or fails only as a known fault of the host (the README
# names it), 1 when a row fails otherwise, 77 when ardour7-lua is not installed.
# Ardour is not part of the project's install: Debian's `ardour` package brings ardour7-lua.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
preset_limit=10
# The patch comes up once the Java runtime has started inside the host; a busy machine slows it.
patch_deadline="${ZEPHRIN_ARDOUR_DEADLINE:-120}"

if ! command -v ardour7-lua >/dev/null; then
    echo "SKIPPED: ardour7-lua is not installed (Debian's ardour package), no Ardour session was run"
    exit 77
fi

# A sanitized plug-in needs the sanitizer's runtime loaded before anything else in the process,
# which a host built without it never has: such a build's bundles cannot load in Ardour.
if grep -q '^ZEPHRIN_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "SKIPPED: $build is a sanitized build, whose plug-ins Ardour cannot load; no Ardour session was run"
    exit 77
fi

# The plug-ins open the X display that DISPLAY names, or ":0" without one.
if [ -z "${DISPLAY:-}" ]; then
    exec "$root/tools/with-display.sh" "$0" "$@"
fi

ardour_version="$(ardour7-lua --version 2>/dev/null | grep -o '[0-9][0-9.]*' | head -n 1)"
java_home="${ZEPHRIN_JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}"

find_built() {
    local found
    found="$(find "$build/src" "$build/tests/plugins" -path "*_artefacts/*/$1" -prune -print 2>/dev/null | head -n 1)"
    if [ -z "$found" ]; then
        echo "FAILED: $1 is not built in $build" >&2
        exit 1
    fi
    echo "$found"
}

work="$(mktemp -d)"
[ -n "${ZEPHRIN_ARDOUR_KEEP:-}" ] && echo "The run's folder: $work"
row_pid=""
cleanup() {
    if [ -n "$row_pid" ]; then
        kill -9 "$row_pid" 2>/dev/null
        wait "$row_pid" 2>/dev/null
    fi
    [ -z "${ZEPHRIN_ARDOUR_KEEP:-}" ] && rm -rf "$work"
}
trap cleanup EXIT

# A home of the run's own: Ardour's settings and caches, the plug-in's settings and logs, presets.
export HOME="$work/home"
mkdir -p "$HOME/.config/ardour7/scripts" "$work/vst3" "$work/lv2"
cat > "$HOME/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
EOF
cp "$root"/tools/ardour/zephrin_test_*.lua "$HOME/.config/ardour7/scripts/"

# The shared Java archive, entry library and runtime, as the install lays them out.
export ZEPHRIN_COMMON_ROOT="$work/common"
mkdir -p "$ZEPHRIN_COMMON_ROOT/Zephrin/ZRE17"
ln -s "$java_home" "$ZEPHRIN_COMMON_ROOT/Zephrin/ZRE17/64"
cp "$(find "$build/src" -name libZephrinCommon.so | head -n 1)" "$ZEPHRIN_COMMON_ROOT/Zephrin/"
cp "$build/java/zephrin.jar" "$ZEPHRIN_COMMON_ROOT/Zephrin/"

# Only this build's bundles on the host's search paths; the user's own presets folder for LV2.
for bundle in ZephrinModular ZephrinModularFX ZephrinTestGain; do
    vst3="$(find_built "$bundle.vst3")" && lv2="$(find_built "$bundle.lv2")" || exit 1
    ln -s "$vst3" "$work/vst3/$bundle.vst3"
    ln -s "$lv2" "$work/lv2/$bundle.lv2"
done
export VST3_PATH="$work/vst3"
export LV2_PATH="$work/lv2:$HOME/.lv2"

# ardour7-lua lists only VST3 plug-ins that Ardour's scanner has written to its cache.
class_ids=()
for bundle in ZephrinModular ZephrinModularFX ZephrinTestGain; do
    LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$work/vst3/$bundle.vst3" >/dev/null 2>&1
    uid="$(grep -l "$work/vst3/$bundle.vst3\"" "$HOME"/.cache/ardour7/vst/*.v3i 2>/dev/null | head -n 1 \
        | xargs -r grep -o 'uid="[0-9A-F]*"' | head -n 1 | cut -d'"' -f2)"
    if [ -z "$uid" ]; then
        echo "FAILED: Ardour's VST3 scanner did not index $bundle.vst3"
        exit 1
    fi
    [ "$bundle" = ZephrinTestGain ] || class_ids+=("$bundle=$uid")
    declare "uid_$bundle=$uid"
done
python3 "$root/tools/ardour/pass_through_presets.py" "$HOME" "${class_ids[@]}"

# Faults of the host that the README names: "bundle type channels" -> what the row shows.
declare -A host_faults=()
if [ "$ardour_version" = "7.3" ] || [[ "$ardour_version" == 7.3.* ]]; then
    host_faults["VST3 1"]="silence"
    host_faults["VST3 preset"]="hang"
fi

# Runs one row in an ardour7-lua of its own; stops it when a preset load outlasts the limit.
run_row() {
    local log="$1"
    shift
    env "$@" ardour7-lua "$root/tools/ardour/session-row.lua" >"$log" 2>&1 &
    row_pid=$!
    local preset_started=""
    local until=$((SECONDS + 2 * patch_deadline + 120))
    while kill -0 "$row_pid" 2>/dev/null; do
        if [ -z "$preset_started" ] && grep -q '^ROW preset-start' "$log"; then
            preset_started=$SECONDS
        fi
        if [ -n "$preset_started" ] && ! grep -q '^ROW preset-done' "$log" \
            && [ $((SECONDS - preset_started)) -gt "$preset_limit" ]; then
            echo "ROW preset-hung" >>"$log"
            break
        fi
        if [ $SECONDS -gt $until ]; then
            echo "ROW timed-out" >>"$log"
            break
        fi
        sleep 0.2
    done
    kill -9 "$row_pid" 2>/dev/null
    wait "$row_pid" 2>/dev/null
    row_pid=""
}

vst3_name() {
    if [ "$1" = ZephrinModularFX ]; then echo "Zephrin Zaviviv FX"; else echo "Zephrin Zaviviv"; fi
}

field() {
    grep "^ROW $2 " "$1" | head -n 1 | cut -d' ' -f3-
}

printf '%-18s %-5s %-7s %-14s %-58s %s\n' "bundle" "form" "track" "preset load" "output after the preset" "after reopening"
passed=0
known=0
failed=0
for bundle in ZephrinModular ZephrinModularFX ZephrinTestGain; do
    for type in VST3 LV2; do
        for channels in 2 1; do
            track="stereo"
            [ "$channels" = 1 ] && track="mono"
            [[ "$bundle $type $track" =~ ${ZEPHRIN_ARDOUR_ROWS:-.} ]] || continue
            if [ "$type" = VST3 ]; then
                uid_var="uid_$bundle"
                plugin="${!uid_var}"
            elif [ "$bundle" = ZephrinTestGain ]; then
                plugin="https://test-maker.example/plugins/$bundle"
            else
                plugin="https://www.ravodizarid.example/plugins/$bundle"
            fi
            row=(ROW_TYPE="$type" ROW_PLUGIN="$plugin" ROW_CHANNELS="$channels" ROW_DEADLINE="$patch_deadline")
            if [ "$bundle" = ZephrinTestGain ]; then
                row+=(ROW_GAIN=0.5)
            else
                row+=(ROW_PRESET="Pass-through")
            fi
            log="$work/$bundle-$type-$track.log"
            run_row "$log" ROW_FOLDER="$work/sessions/$bundle-$type-$track" "${row[@]}"

            preset_time="$(field "$log" preset-done | cut -d' ' -f2)"
            preset="${preset_time:+${preset_time} s}"
            [ -z "$preset" ] && preset="not reached"
            [ "$bundle" = ZephrinTestGain ] && preset="none"
            hung=""
            if grep -q '^ROW preset-hung' "$log"; then
                hung="yes"
                preset="hung (> ${preset_limit} s)"
                # The rest of the row still runs: the patch comes from the session file instead.
                base64 -w0 "$HOME/.vst3/presets/RavodiZarid/$(vst3_name "$bundle")/Pass-through.vstpreset" >"$work/$bundle.state"
                log="$work/$bundle-$type-$track-state.log"
                run_row "$log" ROW_FOLDER="$work/sessions/$bundle-$type-$track-state" ROW_STATE="$work/$bundle.state" "${row[@]}"
            fi
            created="$(field "$log" created)"
            reopened="$(field "$log" reopened)"
            [ -n "$hung" ] && created="${created:-no result} (patch from the session file)"
            printf '%-18s %-5s %-7s %-14s %-58s %s\n' "$bundle" "$type" "$track" "$preset" "${created:-no result}" "${reopened:-no result}"

            sound_fault="${host_faults["$type $channels"]:-}"
            preset_fault="${host_faults["$type preset"]:-}"
            audio=""
            if [[ "$created" == equal* && "$reopened" == equal* ]]; then
                audio="equal"
            elif [ -n "$sound_fault" ] && [[ "$created" == *"$sound_fault"* && "$reopened" == *"$sound_fault"* ]]; then
                audio="known"
            fi
            preset_ok=""
            if [ "$bundle" = ZephrinTestGain ]; then
                preset_ok="yes"
            elif [ -z "$hung" ] && [ -n "$preset_time" ] && awk "BEGIN { exit !($preset_time <= $preset_limit) }"; then
                preset_ok="yes"
            elif [ -n "$hung" ] && [ -n "$preset_fault" ]; then
                preset_ok="known"
            fi

            if [ "$audio" = equal ] && [ "$preset_ok" = yes ]; then
                passed=$((passed + 1))
            elif [ -n "$audio" ] && [ -n "$preset_ok" ]; then
                known=$((known + 1))
                echo "    a fault of Ardour $ardour_version that the README names"
            else
                failed=$((failed + 1))
                echo "    the host said:"
                grep -v -E 'lilv|manifest.ttl|^(MIDI Clock|MTC) in new' "$log" | tail -n 20 | sed 's/^/      /'
            fi
            [ -n "$sound_fault" ] && [ "$audio" = equal ] && echo "    sounds although the README names silence here as a fault of Ardour $ardour_version"
            [ -n "$preset_fault" ] && [ -n "$preset_time" ] && [ "$preset_ok" = yes ] && echo "    the preset loads although the README names a hang here as a fault of Ardour $ardour_version"
        done
    done
done

echo "Ardour $ardour_version: $passed rows equal, $known rows with a known fault of the host, $failed rows failed"
[ "$failed" -eq 0 ]
