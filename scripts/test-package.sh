#!/usr/bin/env bash
# Builds the Debian package with CPack, installs it with apt as a sysop would, and runs the
# installed door through a session from the installed example directory, then as a sysop's own
# account (made if missing) with the door's directory set up as the guides say, checking the
# modes of the files the door makes; removes the package (and an account it made) again.
# Debian's lintian judges the package first.
# It installs system-wide: for a fresh machine (CI), not for a shared one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
scripts/deps.sh package
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if dpkg-query -W -f='${Status}' quipwall 2>/dev/null | grep -q 'ok installed'; then
  echo "quipwall is installed already; this script would replace and then remove it" >&2
  exit 1
fi
dir=build/package
# Release, as a sysop builds it; the tests' build type and warnings are scripts/test.sh's.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQW_TESTS=ON -DQW_BENCH=OFF >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}" --target quipwall quipwall-sysop e2e_tests
rm -f "$dir"/quipwall_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
debs=("$dir"/quipwall_*.deb)
deb=${debs[0]}
echo "== package: $deb =="
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends):'
contents=$(dpkg-deb --contents "$deb")
for f in ./usr/bin/quipwall ./usr/bin/quipwall-sysop ./usr/share/man/man1/quipwall.1.gz \
         ./usr/share/man/man1/quipwall-sysop.1.gz ./usr/share/quipwall/QUIPWALL.CFG \
         ./usr/share/quipwall/ascii/DOOR.SYS ./usr/share/doc/quipwall/README.md \
         ./usr/share/doc/quipwall/copyright ./usr/share/doc/quipwall/changelog.gz; do
  grep -q " $f\$" <<<"$contents" || { echo "missing from the package: $f" >&2; exit 1; }
done
echo "== lintian =="
# Errors and warnings fail the package; the notes (informational tags) are shown.
lintian --fail-on error,warning --display-info "$deb"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "./$deb"
trap 'DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq quipwall' EXIT
echo "== the installed door =="
command -v quipwall quipwall-sysop
QW_INSTALLED_PREFIX=/usr "$dir/tests/e2e_tests" --gtest_filter='InstalledDoor.*'

echo "== the installed door, run by a sysop's own account =="
# As the guides set it up: the example directory copied to the door's directory and given to
# the BBS's account, which runs the door there. Only the door's directory is a scratch one.
user=bbs made_user=""
if ! id "$user" >/dev/null 2>&1; then
  $sudo useradd -m "$user"
  made_user=1
fi
scratch=$(mktemp -d)
chmod 755 "$scratch"
cleanup() {
  $sudo rm -rf "$scratch"
  [ -z "$made_user" ] || $sudo userdel -r "$user" 2>/dev/null || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq quipwall
}
trap cleanup EXIT
door=$scratch/doors/quipwall
$sudo mkdir -p "$door"
$sudo cp -R /usr/share/quipwall/. "$door/"
$sudo chown -R "$user": "$door"
# The start-up log, as the guides turn it on: the example's line without its ';'.
$sudo sed -i 's/^;LogFileName QUIPWALL.LOG/LogFileName QUIPWALL.LOG/' "$door/QUIPWALL.CFG"
grep -q '^LogFileName QUIPWALL.LOG' "$door/QUIPWALL.CFG"
# The test's driver, where that account can run it (the build may be in a private home).
install -m 755 "$dir/tests/e2e_tests" "$scratch/e2e_tests"
as_user() { $sudo runuser -u "$user" -- "$@"; }
mask=$(as_user sh -c umask)
as_user env QW_INSTALLED_PREFIX=/usr QW_INSTALLED_DOOR_DIR="$door" \
  "$scratch/e2e_tests" --gtest_filter='InstalledDoor.*' --gtest_brief=1
# A start that fails (no drop file there), as a sysop running the entry by hand: the log.
status=0
as_user sh -c "cd '$door' && exec quipwall '$scratch/node9/door.sys'" >/dev/null || status=$?
[ "$status" -eq 0 ] || { echo "a start without a drop file ended with $status, not 0" >&2; exit 1; }
grep -q "Unable to read door information (drop) file. Tried: $scratch/node9/door.sys" "$door/QUIPWALL.LOG"
# The files the door made, as the README says: the wall and the log by the account's umask,
# the history in the wall's group with no permission the wall has not, no journal left.
made=$(printf '%03o' $((0666 & ~8#$mask)))
for f in QUIPWALL.DAT QUIPWALL.DAT.history QUIPWALL.LOG; do
  [ -f "$door/$f" ] || { echo "the door made no $f" >&2; exit 1; }
  echo "$f: $(stat -c '%U:%G %a' "$door/$f")"
  [ "$(stat -c %U "$door/$f")" = "$user" ] || { echo "$f does not belong to $user" >&2; exit 1; }
done
for f in QUIPWALL.DAT QUIPWALL.LOG; do
  [ "$(stat -c %a "$door/$f")" = "${made#0}" ] ||
    { echo "$f has mode $(stat -c %a "$door/$f"), not $made (0666 less the umask $mask)" >&2; exit 1; }
done
wall_mode=$(stat -c %a "$door/QUIPWALL.DAT") history_mode=$(stat -c %a "$door/QUIPWALL.DAT.history")
[ $((8#$history_mode & ~8#$wall_mode)) -eq 0 ] ||
  { echo "the history ($history_mode) allows more than the wall ($wall_mode)" >&2; exit 1; }
[ "$(stat -c %G "$door/QUIPWALL.DAT.history")" = "$(stat -c %G "$door/QUIPWALL.DAT")" ] ||
  { echo "the history is not in the wall's group" >&2; exit 1; }
[ ! -e "$door/QUIPWALL.DAT.journal" ] || { echo "a journal was left beside the wall" >&2; exit 1; }
echo "the door's files, made by $user (umask $mask): as the README says"
