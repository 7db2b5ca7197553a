#!/usr/bin/env bash
# Installs a built tree: plug-ins into the user's plug-in folders, the standalone program into
# the build's install prefix, and the shared Java archive, entry library and runtime link into
# the product's shared folder (under $ZEPHRIN_COMMON_ROOT, or /opt).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-$root/build}"
config="${ZEPHRIN_BUILD_TYPE:-RelWithDebInfo}"
prefix="$build_dir/install"
common_root="${ZEPHRIN_COMMON_ROOT:-/opt}"
shared="$common_root/Zephrin"
java_home="/usr/lib/jvm/java-17-openjdk-amd64"

as_needed=()
if ! mkdir -p "$shared" 2>/dev/null || [ ! -w "$shared" ]; then
    as_needed=(sudo)
fi

mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$prefix/bin"

for bundle in ZephrinModular ZephrinModularFX; do
    artefacts="$build_dir/src/${bundle}_artefacts/$config"
    rm -rf "$HOME/.vst3/$bundle.vst3" "$HOME/.lv2/$bundle.lv2"
    cp -r "$artefacts/VST3/$bundle.vst3" "$HOME/.vst3/"
    cp -r "$artefacts/LV2/$bundle.lv2" "$HOME/.lv2/"
    cp "$artefacts/Standalone/$bundle" "$prefix/bin/"
done

"${as_needed[@]}" mkdir -p "$shared/ZRE17"
for file in "$build_dir/java/zephrin.jar" "$build_dir/src/common-library/libZephrinCommon.so"; do
    if [ -f "$file" ]; then
        "${as_needed[@]}" install -m 0644 "$file" "$shared/"
    fi
done
"${as_needed[@]}" ln -sfn "$java_home" "$shared/ZRE17/64"
# Made after the jar and the runtime link, for the jar at its installed place. It only speeds up
# the first start: without it (or with a half-written one removed) the runtime starts as before.
if [ -f "$shared/zephrin.jar" ]; then
    if ! "${as_needed[@]}" "$root/tools/make_class_archive.sh" "$java_home" "$shared/zephrin.jar" "$shared/zephrin.jsa"; then
        "${as_needed[@]}" rm -f "$shared/zephrin.jsa"
        echo "Warning: no class-data archive was made; the first start will be slower." >&2
    fi
fi

echo "Installed: plug-ins in $HOME/.vst3 and $HOME/.lv2, programs in $prefix/bin, shared files in $shared"
