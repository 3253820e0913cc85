#!/usr/bin/env bash
# Builds the Debian package with CPack, installs it with apt as a sysop would, and runs the
# installed door through a session from the installed example directory; removes it again.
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
