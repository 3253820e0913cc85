#!/usr/bin/env bash
# Builds a Release door with the benchmarks and prints the benchmark table (Markdown), each
# figure beside the reference measured in the same run. Takes about four minutes (a minute of
# it the idle door).
# Arguments go to bench_table: the seconds of the idle measurement (60).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh bench
jobs=${JOBS:-4}
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQW_TESTS=OFF -DQW_BENCH=ON >/dev/null
cmake --build build/bench -j "$jobs" --target bench_table >/dev/null
build/bench/bench/bench_table "$@"
