#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for a given time, a few at once. The normal build needs none of this: its test command
# replays the seed corpora with the project's own compiler and only checks with clang that the targets compile.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]
#     SECONDS   time per target (default 600)
#     TARGET    spectrum_file spectrum_session quick_readers preferences settings_store toolbar_layout
#               device_records (default all)
#   FUZZ_JOBS=3      targets run at once
#   FUZZ_MERGE=1     afterwards, merge what the runs found into the seed corpora (tests/fuzz/corpus/)
#
# The working corpora and logs are in build/fuzz/work/<target>/; a crashing input is left there as crash-*,
# leak-*, timeout-* or oom-*. The summary line per target gives the inputs run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
    targets=(spectrum_file spectrum_session quick_readers preferences settings_store toolbar_layout device_records)
jobs=${FUZZ_JOBS:-3}

# clang and its libFuzzer runtime, from Debian, for this script only, beside what the program needs.
tools/deps.sh clang libclang-rt-14-dev

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DVELTRA_FUZZ=ON \
      -DVELTRA_TESTS=OFF -DVELTRA_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build/fuzz -j "${FUZZ_BUILD_JOBS:-4}" --target $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

root=$(pwd)
# The block keys of spectrum files help the readers' targets; the store's targets get its own words.
dictionary() {
    case $1 in
        spectrum_file|spectrum_session|quick_readers) echo "-dict=$root/tests/fuzz/blocks.dict" ;;
        settings_store|toolbar_layout) echo "-dict=$root/tests/fuzz/settings.dict" ;;
    esac
}

run_one() {
    local t=$1 work=$root/build/fuzz/work/$1 status runs
    mkdir -p "$work/corpus"
    if (cd "$work" && "$root/build/fuzz/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=4096 \
            -timeout=30 $(dictionary "$t") -print_final_stats=1 corpus "$root/tests/fuzz/corpus/$t" \
            >log.txt 2>&1); then
        status=ok
    else
        status="FINDING (see $work)"
    fi
    runs=$(grep -E '^stat::number_of_executed_units' "$work/log.txt" | awk '{print $2}' || true)
    echo "$t: ${runs:-?} inputs in $seconds s: $status"
}

pids=()
for t in "${targets[@]}"; do
    run_one "$t" &
    pids+=($!)
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
done
wait

if [ "${FUZZ_MERGE:-0}" = 1 ]; then
    for t in "${targets[@]}"; do
        build/fuzz/tests/fuzz/fuzz_"$t" -merge=1 tests/fuzz/corpus/"$t" build/fuzz/work/"$t"/corpus >/dev/null 2>&1
    done
fi
