#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them all (or those named: tools/bench.sh bench_display).
set -euo pipefail
cd "$(dirname "$0")/.."
# A name that is no benchmark is a mistake to hear of before a long build, not a run of nothing.
known=$(sed -n 's/^veltra_add_bench(NAME \([a-z_0-9]*\).*/\1/p' bench/CMakeLists.txt)
unknown=()
for name in "$@"; do
    grep -qxF -- "$name" <<<"$known" || unknown+=("$name")
done
if [ ${#unknown[@]} -gt 0 ]; then
    echo "No such benchmark: ${unknown[*]}. The benchmarks are:" >&2
    printf '  %s\n' $known >&2
    exit 1
fi
tools/deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRA_TESTS=OFF -DVELTRA_BENCH=ON >/dev/null
cmake --build build/bench
export QT_QPA_PLATFORM=offscreen
for b in build/bench/bench/bench_*; do
    [ -x "$b" ] || continue
    if [ $# -eq 0 ] || printf '%s\n' "$@" | grep -qxF -- "$(basename "$b")"; then "$b"; fi
done
