#!/usr/bin/env bash
# Builds the door as a sysop would, with plain cmake, its default generator and no options:
# Release, Debug and no build type, with GCC and with Clang where it is installed. Warnings
# are allowed here (the test script makes them errors); a failed build is not.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=${JOBS:-$(nproc)}
compilers=(g++)
command -v clang++ >/dev/null && compilers+=(clang++)
for cxx in "${compilers[@]}"; do
  for type in Release Debug ""; do
    dir=build/plain-$cxx-${type:-none}
    echo "== plain build ($cxx, ${type:-no build type}) =="
    rm -rf "$dir"
    CXX=$cxx cmake -S . -B "$dir" ${type:+-DCMAKE_BUILD_TYPE=$type} >/dev/null
    cmake --build "$dir" -j "$jobs"
  done
done
