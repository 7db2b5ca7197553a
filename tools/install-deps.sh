#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; asks for nothing
# that is already there. Runs as root, or through sudo.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache python3
    juce-modules-source juce-tools
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxtst-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev libcurl4-openssl-dev
    libgl-dev libglu1-mesa-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev libturbojpeg0-dev zlib1g-dev
    openjdk-17-jdk-headless
    libgtest-dev libgmock-dev googletest libbenchmark-dev libgif-dev
    libsamplerate0-dev libsoxr-dev
    xvfb xauth fonts-liberation2 fonts-dejavu-core fonts-dejavu-extra
    xdg-utils openssl gdb
    jackd2 libjack-jackd2-dev jalv
    ardour-lv2-plugins
    zam-plugins x42-plugins dragonfly-reverb-lv2 swh-lv2 mda-lv2 calf-plugins openbox
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    sudo_cmd=()
else
    sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
