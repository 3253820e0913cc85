#!/usr/bin/env bash
# Cross-builds the door and the sysop's tool for an ARM board with Debian's cross toolchain,
# makes the board's Debian package, and runs the unit tests and a whole session of the
# packaged door under qemu's user-mode emulation on this machine.
#   scripts/cross.sh arm64|armhf [HOST_BUILD_DIR]   (default build/release, as scripts/test.sh
#                                                    leaves it; its end-to-end tests drive the session)
# Installs what is missing with apt (the cross compiler, qemu-user, GoogleTest's sources).
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-}
case "$arch" in
  arm64) triple=aarch64-linux-gnu processor=aarch64 qemu=qemu-aarch64 ;;
  armhf) triple=arm-linux-gnueabihf processor=arm qemu=qemu-arm ;;
  *) echo "usage: scripts/cross.sh arm64|armhf [HOST_BUILD_DIR]" >&2; exit 2 ;;
esac
host=${2:-build/release}
scripts/deps.sh test
scripts/deps.sh package
need=()
command -v "$triple-g++" >/dev/null || need+=("g++-$triple")
command -v "$qemu" >/dev/null || need+=(qemu-user)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing: ${need[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi
jobs=${JOBS:-$(nproc)}
dir=build/cross-$arch
stage=$PWD/$dir/stage
sysroot=/usr/$triple
cross=(-G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Linux
       -DCMAKE_SYSTEM_PROCESSOR=$processor -DCMAKE_CXX_COMPILER=$triple-g++
       -DCMAKE_C_COMPILER=$triple-gcc -DCMAKE_FIND_ROOT_PATH=$sysroot
       -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
       -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY)

echo "== GoogleTest for $arch =="
# Debian ships GoogleTest's sources: built once with the cross compiler into the stage.
if [ ! -f "$stage/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$dir/googletest" "${cross[@]}" -DBUILD_GMOCK=OFF \
    -DCMAKE_INSTALL_PREFIX="$stage" >/dev/null
  cmake --build "$dir/googletest" -j "$jobs" >/dev/null
  cmake --install "$dir/googletest" >/dev/null
fi
# nlohmann-json is headers only, the same for every architecture; the stage's copy keeps the
# host's /usr/include out of the cross compiler's search.
mkdir -p "$stage/include" "$stage/share/cmake"
rm -rf "$stage/include/nlohmann" "$stage/share/cmake/nlohmann_json"
cp -R /usr/include/nlohmann "$stage/include/"
cp -R /usr/share/cmake/nlohmann_json "$stage/share/cmake/"

echo "== build for $arch =="
# Release, as a sysop builds it, and as scripts/test-package.sh builds the host's package;
# warnings are made errors by scripts/test.sh's builds. GCC 12 at -O3 warns falsely of an
# overlapping copy inside std::string, hundreds of times in the tests: that one is left out.
cmake -S . -B "$dir/door" "${cross[@]}" -DQW_WERROR=OFF -DCMAKE_CXX_FLAGS=-Wno-restrict \
  -DQW_TESTS=ON -DQW_BENCH=OFF \
  -DGTest_DIR="$stage/lib/cmake/GTest" -Dnlohmann_json_DIR="$stage/share/cmake/nlohmann_json" >/dev/null
cmake --build "$dir/door" -j "$jobs" --target quipwall quipwall-sysop unit_tests
file "$dir/door/quipwall" "$dir/door/quipwall-sysop"

echo "== package for $arch =="
rm -f "$dir"/door/quipwall_*.deb
(cd "$dir/door" && cpack -G DEB >/dev/null)
debs=("$dir"/door/quipwall_*_"$arch".deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "no $arch package made" >&2; exit 1; }
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Architecture|Depends):'
# The package's fixed Depends (cmake/install.cmake) must cover what the binaries ask of the C
# library: the newest GLIBC_ symbol version they take.
root=$dir/root
rm -rf "$root"
dpkg-deb -x "$deb" "$root"
wanted=$("$triple-objdump" -T "$root/usr/bin/quipwall" "$root/usr/bin/quipwall-sysop" |
  grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -V | tail -1)
given=$(dpkg-deb -f "$deb" Depends | sed -n 's/.*libc6 (>= \([0-9.]*\)).*/\1/p')
dpkg --compare-versions "$given" ge "$wanted" ||
  { echo "the package asks for libc6 >= $given; its binaries need $wanted" >&2; exit 1; }
echo "== lintian ($arch) =="
lintian --fail-on error,warning "$deb"

echo "== unit tests for $arch, under $qemu =="
run=("$qemu" -L "$sysroot")
# The tests read their data from the source tree, as on the host.
(cd "$dir/door/tests" && "${run[@]}" ./unit_tests --gtest_brief=1)

echo "== a whole session of the $arch package, under $qemu =="
# The package's files as apt would lay them out, with each program started through qemu:
# the host's end-to-end test copies the example directory, runs a session that posts, and
# reads the wall back with the sysop's tool, as for the package installed on this machine.
prefix=$PWD/$dir/prefix
rm -rf "$prefix"
mkdir -p "$prefix/bin"
ln -s "$PWD/$root/usr/share" "$prefix/share"
for program in quipwall quipwall-sysop; do
  printf '#!/bin/sh\nexec %s -L %s %s "$@"\n' "$qemu" "$sysroot" "$PWD/$root/usr/bin/$program" \
    >"$prefix/bin/$program"
  chmod 755 "$prefix/bin/$program"
done
if [ ! -x "$host/tests/e2e_tests" ]; then
  cmake -S . -B "$host" -G Ninja -DQW_WERROR=ON -DQW_TESTS=ON -DQW_BENCH=ON >/dev/null
  cmake --build "$host" -j "$jobs" --target e2e_tests
fi
QW_INSTALLED_PREFIX=$prefix QW_TIMEOUT_SCALE=${QW_TIMEOUT_SCALE:-4} \
  "$host/tests/e2e_tests" --gtest_filter='InstalledDoor.*' --gtest_brief=1
# And every set-up guide's entry, as its BBS starts it, against the emulated door.
python3 scripts/check-guides.py "$prefix/bin"
echo "== $arch: cross-built, packaged and tried in ${SECONDS} s =="
