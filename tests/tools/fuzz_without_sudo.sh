# tools/fuzz.sh run by a user who is not root, on a machine without sudo, with clang missing: it must name the
# missing package and the apt-get command to run as root, and fail before building anything, instead of
# stopping at "sudo: command not found".
set -uo pipefail
SOURCE=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
# Only what the script needs, and no sudo: dpkg-query reports every package installed but clang, id a user.
for tool in bash grep dirname; do ln -s "$(command -v "$tool")" "$fake/$tool"; done
cat >"$fake/dpkg-query" <<'FAKE'
#!/bin/bash
[ "${!#}" = clang ] && { echo -n "unknown ok not-installed"; exit 1; }
echo -n "install ok installed"
FAKE
printf '#!/bin/bash\necho 1000\n' >"$fake/id"
printf '#!/bin/bash\necho "apt-get must not run" >&2; exit 100\n' >"$fake/apt-get"
printf '#!/bin/bash\necho "cmake must not run" >&2; exit 100\n' >"$fake/cmake"
chmod +x "$fake/dpkg-query" "$fake/id" "$fake/apt-get" "$fake/cmake"

out=$(PATH=$fake "$fake/bash" "$SOURCE/tools/fuzz.sh" 1 settings_store 2>&1)
rc=$?
printf '%s\n' "$out"
fail() { echo "FAIL: $*"; exit 1; }
[ "$rc" = 1 ] || fail "fuzz.sh ended with $rc, not 1, although clang is missing and nothing could install it"
grep -q "command not found" <<<"$out" && fail "fuzz.sh ran a command that is not there"
grep -q "apt-get must not run" <<<"$out" && fail "fuzz.sh ran apt-get without root rights"
grep -q "cmake must not run" <<<"$out" && fail "fuzz.sh went on to build without clang"
grep -qE "apt-get install -y .*\bclang\b" <<<"$out" || fail "fuzz.sh does not say the command to run as root"
echo PASS
