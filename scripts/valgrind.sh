#!/usr/bin/env bash
# Runs one whole session of each kind of caller through the built door under valgrind: any
# invalid access or leak makes the door end with 99 and its test fail.
#   scripts/valgrind.sh [BUILD_DIR]   (default build/release, as scripts/test.sh leaves it)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh valgrind
dir=${1:-build/release}
[ -x "$dir/tests/e2e_tests" ] || { echo "build the tests first (scripts/test.sh)"; exit 2; }
# A plain caller posting and the next caller reading it; the full-screen callers' sessions.
sessions='AsciiSession.WholeSessionByteForByte:AsciiSession.TheNextCallerSeesThePost'
sessions+=':Terminals/FullScreenPost.APostWithColourChangesIsStoredWithItsCodesAndShownInColour/*'
sessions+=':Callers/FullScreen.WallShowsThreeFramedBlocksAPageAndTheOfferTwoRowsBelowTheNext/*'
QW_DOOR_WRAPPER="valgrind -q --error-exitcode=99 --leak-check=full \
--errors-for-leak-kinds=definite,indirect,possible --show-leak-kinds=definite,indirect,possible" \
QW_TIMEOUT_SCALE=${QW_TIMEOUT_SCALE:-6} "$dir/tests/e2e_tests" --gtest_filter="$sessions" --gtest_brief=1
