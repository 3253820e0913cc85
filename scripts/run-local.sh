#!/usr/bin/env bash
# Builds the door and starts it in a local session in this terminal, on a scratch copy of the
# example BBS directory (the repository stays clean). Extra words go to the door.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/local -G Ninja -DQW_TESTS=OFF -DQW_BENCH=OFF >/dev/null
cmake --build build/local -j "$(nproc)" --target quipwall
scratch=${QUIPWALL_SCRATCH:-$(mktemp -d /tmp/quipwall.XXXXXX)}
cp -rn examples/bbs/. "$scratch"/
echo "Example BBS directory: $scratch"
cd "$scratch"
exec "$OLDPWD/build/local/quipwall" "$scratch/local/DOOR.SYS" "$@"
