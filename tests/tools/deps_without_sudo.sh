# tools/deps.sh run by a user who is not root, on a machine without sudo, with a package missing: it must name the
# missing package and the apt-get command to run as root, and fail, instead of stopping at "sudo: command not found".
set -uo pipefail
SOURCE=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
# Only what the script needs, and no sudo: dpkg-query reports every package installed but xdotool, id a user.
for tool in bash grep; do ln -s "$(command -v "$tool")" "$fake/$tool"; done
cat >"$fake/dpkg-query" <<'FAKE'
#!/bin/bash
[ "${!#}" = xdotool ] && { echo -n "unknown ok not-installed"; exit 1; }
echo -n "install ok installed"
FAKE
printf '#!/bin/bash\necho 1000\n' >"$fake/id"
printf '#!/bin/bash\necho "apt-get must not run" >&2; exit 100\n' >"$fake/apt-get"
chmod +x "$fake/dpkg-query" "$fake/id" "$fake/apt-get"

out=$(PATH=$fake "$fake/bash" "$SOURCE/tools/deps.sh" 2>&1)
rc=$?
printf '%s\n' "$out"
fail() { echo "FAIL: $*"; exit 1; }
[ "$rc" != 0 ] || fail "deps.sh succeeded although a package is missing and nothing could install it"
grep -q "command not found" <<<"$out" && fail "deps.sh ran a command that is not there"
grep -q "apt-get must not run" <<<"$out" && fail "deps.sh ran apt-get without root rights"
grep -q "xdotool" <<<"$out" || fail "deps.sh does not name the missing package xdotool"
grep -qF "apt-get install -y xdotool" <<<"$out" || fail "deps.sh does not say the command to run as root"
echo PASS
