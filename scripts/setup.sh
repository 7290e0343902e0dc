#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs; does nothing when they are all present.
set -euo pipefail

# JUCE's module sources bring its Linux -dev dependencies (ALSA, X11, FreeType, GL, GTK, curl);
# lv2-dev is only a recommendation of theirs but the LV2 build needs it. The codec packages
# replace the copies Debian strips from JUCE. python3 corrects the generated LV2 description, and
# lilv-utils (lv2info) reads it back the way an LV2 host does. Clang 19 builds every tree against
# GCC's C++ library, and its runtimes bring the sanitizers, RealtimeSanitizer among them; locales
# lets the tests prove typed values parse the same under a German locale; xvfb, xauth, xdotool and
# imagemagick run the standalone in a virtual display for the first-run check.
packages=(juce-modules-source lv2-dev cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev
          libflac-dev libvorbis-dev libogg-dev zlib1g-dev libpng-dev libjpeg-dev
          python3 lilv-utils clang-19 libclang-rt-19-dev locales xvfb xauth xdotool imagemagick)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
