#!/usr/bin/env bash
# Builds the soak in Release and runs it: a program-repeat and an analyser-repeat series of CYCLES short
# cycles each (default 10000) on the manual clock, with the resident memory after the first cycles and at
# the end. Exit status 1 when a cycle was not written, a file does not read back or memory grew over 5 %.
#   tools/soak.sh [CYCLES]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRA_TESTS=OFF -DVELTRA_BENCH=ON >/dev/null
cmake --build build/bench --target veltra_soak
QT_QPA_PLATFORM=offscreen build/bench/bench/veltra_soak "${1:-10000}"
