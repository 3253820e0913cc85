#!/usr/bin/env bash
# Builds the door and runs every test twice: a normal build, and one under AddressSanitizer
# and UndefinedBehaviorSanitizer; then checks that Clang builds it clean too. First of all, every
# include must point down the layers (and the check must catch each way around it); once the
# release build is there, the libraries' link graph must point down too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/check-layers.sh
scripts/check-layers-selftest.sh
scripts/deps.sh test
jobs=${JOBS:-$(nproc)}
for variant in release sanitize; do
  dir=build/$variant
  san=OFF
  [ $variant = sanitize ] && san=ON
  cmake -S . -B "$dir" -G Ninja -DQW_WERROR=ON -DQW_SANITIZE=$san -DQW_TESTS=ON -DQW_BENCH=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  if [ $variant = release ]; then scripts/check-layers.sh "$dir"; fi
  echo "== tests ($variant) =="
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error --timeout 300
done
# The set-up guides' entries: the keys each BBS needs, and each entry run against the door.
echo "== set-up guides =="
python3 scripts/check-guides.py build/release
# The code must also build clean under Clang, where it is installed.
if command -v clang++ >/dev/null; then
  echo "== build (clang) =="
  CXX=clang++ cmake -S . -B build/clang -G Ninja -DQW_WERROR=ON -DQW_TESTS=ON -DQW_BENCH=ON >/dev/null
  cmake --build build/clang -j "$jobs"
fi
