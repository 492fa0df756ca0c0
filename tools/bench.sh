#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them all (or those named: tools/bench.sh bench_display).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRA_TESTS=OFF -DVELTRA_BENCH=ON >/dev/null
cmake --build build/bench
export QT_QPA_PLATFORM=offscreen
for b in build/bench/bench/bench_*; do
    [ -x "$b" ] || continue
    if [ $# -eq 0 ] || printf '%s\n' "$@" | grep -qx "$(basename "$b")"; then "$b"; fi
done
