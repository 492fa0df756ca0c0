#!/usr/bin/env bash
# Builds the program (Release) and starts it against the built-in simulated analyser.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRA_TESTS=OFF >/dev/null
cmake --build build/release --target veltra
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: running on a virtual display. To see the window, run this on a desktop, or use"
    echo "  xvfb-run -a build/release/veltra"
    exec xvfb-run -a build/release/veltra "$@"
fi
exec build/release/veltra "$@"
