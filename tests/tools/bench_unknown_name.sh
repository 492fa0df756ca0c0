# tools/bench.sh asked for a benchmark that bench/ does not build: it must say so and name the benchmarks there
# are, and fail, before it installs or builds anything, instead of building them all and running none.
set -uo pipefail
SOURCE=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
for tool in bash grep sed dirname; do ln -s "$(command -v "$tool")" "$fake/$tool"; done
for tool in cmake dpkg-query apt-get; do
    printf '#!/bin/bash\necho "%s must not run" >&2; exit 100\n' "$tool" >"$fake/$tool"
    chmod +x "$fake/$tool"
done

fail() { echo "FAIL: $*"; exit 1; }
# Each row: the names asked for, then the one among them that is no benchmark. A name is taken as it stands, not as
# a pattern that matches the benchmarks there are.
set -f
while IFS='|' read -r names missing; do
    out=$(PATH=$fake "$fake/bash" "$SOURCE/tools/bench.sh" $names 2>&1)
    rc=$?
    printf '%s\n' "$out"
    [ "$rc" = 1 ] || fail "bench.sh $names ended with $rc, not 1"
    grep -q "must not run" <<<"$out" && fail "bench.sh $names went on to install or build"
    grep -qF -- "$missing" <<<"$out" || fail "bench.sh $names does not name the missing benchmark $missing"
    for built in bench_display bench_trend bench_report_table; do
        grep -qw "$built" <<<"$out" || fail "bench.sh $names does not name the benchmark $built"
    done
done <<'ROWS'
bench_nonesuch|bench_nonesuch
bench_display bench_nonesuch|bench_nonesuch
bench_.*|bench_.*
bench_displa.|bench_displa.
bench_display bench_[a-z]*|bench_[a-z]*
ROWS
echo PASS
