#!/usr/bin/env bash
# Installs the Debian packages the program needs to build, run and test, and those a developer script names
# for itself (tools/deps.sh [PACKAGE...]), when any is missing.
set -euo pipefail
packages=(build-essential cmake ninja-build qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev libgtest-dev
          libbenchmark-dev libxlsxwriter-dev libeigen3-dev libcanberra-dev libasound2-dev pkg-config sound-theme-freedesktop fonts-dejavu-core fonts-liberation poppler-utils unzip xvfb xauth xdotool imagemagick openbox
          "$@")
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    if [ "$(id -u)" != 0 ]; then
        # Without root rights and without sudo nothing can be installed from here: say what to run instead.
        if ! command -v sudo >/dev/null 2>&1; then
            echo "Missing Debian packages: ${missing[*]}" >&2
            echo "They cannot be installed from here: you are not root and sudo is not installed. As root, run" >&2
            echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
            echo "and then this command again." >&2
            exit 1
        fi
        sudo="sudo"
    fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
