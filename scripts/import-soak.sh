#!/usr/bin/env bash
# The echo's import stopped at random moments, on a full disk and under a file-size limit, for
# many more rounds than the test suite runs (a fresh random seed each time): no post may be
# lost or taken twice.
#   scripts/import-soak.sh [ROUNDS] [BUILD_DIR]   (default 1000 rounds, build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-1000}
dir=${2:-build/release}
[ -x "$dir/tests/network_tests" ] || { echo "build the tests first (scripts/test.sh)"; exit 2; }
QW_IMPORT_ROUNDS=$rounds "$dir/tests/network_tests" --gtest_filter='ImportFaults.*'
