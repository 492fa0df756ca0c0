# Every benchmark the README and tools/bench.sh name is one that bench/ builds ("bench_name" is the usage's
# placeholder).
set -uo pipefail
SOURCE=$1
built=$(grep -oE 'veltra_add_bench\(NAME [a-z_0-9]+' "$SOURCE/bench/CMakeLists.txt" | awk '{ print $2 }')
[ -n "$built" ] || { echo "FAIL: no benchmark found in bench/CMakeLists.txt"; exit 1; }
status=0
for file in README.md tools/bench.sh; do
    for name in $(grep -oE '\bbench_[a-z_0-9]+' "$SOURCE/$file" | grep -vx bench_name | sort -u); do
        grep -qx "$name" <<<"$built" || { echo "FAIL: $file names $name, which bench/ does not build"; status=1; }
    done
done
[ "$status" = 0 ] && echo PASS
exit $status
