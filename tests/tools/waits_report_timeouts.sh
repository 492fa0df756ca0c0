# Inside a GoogleTest test Qt Test's check macros return from the function without a word, so a wait that runs out
# or a check that fails there passes the test: the tests use GoogleTest's checks only, and every wait hands its
# result to one of them.
set -uo pipefail
SOURCE=$1
status=0
# Each name's first letter in brackets, so that no line of this check spells a name out or reads as a use of it.
names='[Q]TRY_[A-Z_]+|[Q]VERIFY[A-Z0-9_]*|[Q]COMPARE[A-Z_]*|[Q]FAIL|[Q]SKIP|[Q]EXPECT_FAIL|[Q]FETCH'
macros=$(grep -rnE "\\b($names)[[:space:]]*\\(" --include='*.cpp' --include='*.h' "$SOURCE/tests" "$SOURCE/bench")
if [ -n "$macros" ]; then
    echo "FAIL: Qt Test check macros in GoogleTest code:"; echo "$macros"; status=1
fi
waits=$(grep -rnE '\bqWaitFor[A-Za-z]*[[:space:]]*\(' --include='*.cpp' --include='*.h' "$SOURCE/tests" |
        grep -vE '(EXPECT|ASSERT)_(TRUE|FALSE)[[:space:]]*\(')
if [ -n "$waits" ]; then
    echo "FAIL: waits whose time-out no GoogleTest check hears of:"; echo "$waits"; status=1
fi
[ "$status" = 0 ] && echo PASS
exit $status
