# The clang check of the fuzz targets' files (ClangSyntax.cmake) on made-up compile commands: it must fail on
# code that GCC takes and clang rejects, naming the file with clang's message; pass what clang only warns of
# under the build's -Werror; leave other targets' files alone; pass once the file is mended; and refuse a
# target without files.
set -uo pipefail
SOURCE=$1
CLANG=$2
NINJA=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# GCC 12 lets a lambda capture a structured binding; clang 14 does not.
cat >"$work/binding.cpp" <<'EOF'
#include <utility>
int Sum() {
    const auto [a, b] = std::pair{1, 2};
    return [&] { return a + b; }();
}
EOF
# clang warns of the unused field, GCC does not; the fuzz build stops on no warning.
cat >"$work/warns.cpp" <<'EOF'
class Counter {
    int unused_ = 0;

  public:
    int Next() { return 1; }
};
EOF
echo 'this is no C++;' >"$work/other.cpp"
# An entry as CMake writes it for a file of a target, with the test build's flags.
flags="-DSAMPLE=1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -Wall -Wextra -Werror"
entry() { # target file
    printf '{"directory": "%s", ' "$work"
    printf '"command": "/usr/bin/c++ %s -std=c++20 -o CMakeFiles/%s.dir/%s.o -c %s/%s", ' \
        "$flags" "$1" "$2" "$work" "$2"
    printf '"file": "%s/%s"}' "$work" "$2"
}
printf '[\n%s,\n%s,\n%s\n]\n' "$(entry lib binding.cpp)" "$(entry lib warns.cpp)" "$(entry app other.cpp)" \
    >"$work/compile_commands.json"
# CMake wraps its messages: the checks read them with every run of blanks and line ends as one blank.
check() { # targets
    cmake -DCOMPILE_COMMANDS="$work/compile_commands.json" -DTARGETS="$1" -DCLANG="$CLANG" \
          -DNINJA="$NINJA" -DWORK="$work/check" -DJOBS=2 -P "$SOURCE/tests/fuzz/ClangSyntax.cmake" 2>&1
}
flat() { tr -s ' \n' '  ' <<<"$out"; }

out=$(check lib)
rc=$?
printf '%s\n' "$out"
[ "$rc" != 0 ] || fail "the check passed a file clang rejects"
grep -q "binding.cpp:4:.*error: reference to local binding 'a'" <<<"$out" || fail "clang's message is missing"
summary=$(flat)
summary=${summary#*rejects these files}
grep -q "$work/binding.cpp" <<<"$summary" || fail "the list of rejected files misses binding.cpp"
grep -q "warns.cpp" <<<"$summary" && fail "a file clang only warns of is listed as rejected"
grep -q "other.cpp" <<<"$out" && fail "a file of a target not asked for was checked"

cat >"$work/binding.cpp" <<'EOF'
#include <utility>
int Sum() {
    const auto pair = std::pair{1, 2};
    return [&] { return pair.first + pair.second; }();
}
EOF
out=$(check lib)
rc=$?
printf '%s\n' "$out"
[ "$rc" = 0 ] || fail "the check fails after binding.cpp was mended"

out=$(check lib,missing)
rc=$?
[ "$rc" != 0 ] || fail "the check passed although the target 'missing' has no file"
flat | grep -q "no file of the target missing" || fail "the check does not name the target without files"
echo PASS
