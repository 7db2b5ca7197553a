#!/usr/bin/env bash
# Installs what is missing, builds, installs and starts the standalone instrument.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
# Only what is installed and started: the tests and benchmarks are built by tools/test.sh.
"$root/tools/build.sh" "$root/build" -- ZephrinModular_All ZephrinModularFX_All ZephrinCommon zephrin_jar
"$root/tools/install.sh" "$root/build"

program="$root/build/install/bin/ZephrinModular"
if [ -z "${DISPLAY:-}" ]; then
    echo "No display: start $program from a desktop session." >&2
    exit 1
fi
exec "$program" "$@"
