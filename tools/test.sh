#!/usr/bin/env bash
# Builds Debug with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# clang for the test that the fuzz targets (tools/fuzz.sh) still compile with it.
tools/deps.sh clang-14
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELTRA_SANITIZE=ON -DVELTRA_TESTS=ON -DVELTRA_BENCH=ON -DVELTRA_SHARED_LAYERS=ON
cmake --build build/test
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1
# Leaks that a report places in a system library, each with its reason.
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
ctest --test-dir build/test --output-on-failure --no-tests=error -j "$(nproc)" || status=$?
if [ "$status" != 0 ]; then
    # The failures' lines again at the end, where a short log shows them, then each failed test run alone: one that
    # passes alone failed under the parallel run's load or by chance. The verdict stays the first run's.
    # A failure's own message follows its line.
    lines=$(grep -hE -A4 'FAIL: |Failure$|ERROR: [A-Za-z]+Sanitizer' \
            build/test/Testing/Temporary/LastTest.log | tail -n 40 || true)
    echo "=== The failed tests once more, one at a time ==="
    ctest --test-dir build/test --rerun-failed --output-on-failure -j 1 || true
    echo "=== The failure lines of the parallel run ==="
    echo "$lines"
fi
exit "$status"
