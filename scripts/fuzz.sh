#!/usr/bin/env bash
# Builds the fuzz targets with Clang's libFuzzer and runs them, each on its own core.
#   scripts/fuzz.sh [SECONDS] [TARGET...]   every target (or those named) for SECONDS (60)
#   scripts/fuzz.sh --ci                    a short fixed run of each (seed 1, 20000 inputs)
#   scripts/fuzz.sh --merge [TARGET...]     keeps what earlier runs found in fuzz/corpus/
# Every run starts from fuzz/corpus/<target> (the seeds) and replays fuzz/regressions/<target>
# (inputs that once found a fault). A finding is written to build/fuzz/findings/<target>/ and
# makes the script exit 1.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh fuzz

mode=time seconds=60
case "${1:-}" in
  --ci) mode=ci; shift ;;
  --merge) mode=merge; shift ;;
  ''|*[!0-9]*) ;;
  *) seconds=$1; shift ;;
esac

build=$PWD/build/fuzz
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQW_FUZZ=ON \
  -DQW_TESTS=OFF -DQW_BENCH=OFF -DQW_WERROR=ON >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/fuzz/fuzz_*; do [ -x "$f" ] && targets+=("${f##*/fuzz_}"); done
fi

scratch=$(mktemp -d /dev/shm/quipwall-fuzz.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run_one() {
  local t=$1 bin=$build/fuzz/fuzz_$t seeds=$PWD/fuzz/corpus/$1 work=$build/corpus/$1
  local found=$build/findings/$t log=$build/logs/$t.log
  mkdir -p "$seeds" "$work" "$found" "$build/logs" "$scratch/$t"
  local regressions=()
  [ -d "fuzz/regressions/$t" ] && regressions=("$PWD"/fuzz/regressions/"$t"/*)
  export QW_FUZZ_DIR=$scratch/$t
  # A kept case that once ran for seconds must not do so again.
  if [ ${#regressions[@]} -gt 0 ] && ! "$bin" -timeout=5 "${regressions[@]}" >"$log.regressions" 2>&1; then
    echo "$t: a kept regression case fails again (see $log.regressions)"
    return 1
  fi
  local limits=(-max_total_time="$seconds")
  [ "$mode" = ci ] && limits=(-seed=1 -runs=20000)
  if "$bin" "${limits[@]}" -artifact_prefix="$found/" -print_final_stats=1 \
       "$work" "$seeds" >"$log" 2>&1; then
    echo "$t: $(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1), $(grep -Eo '^stat::number_of_executed_units: [0-9]+' "$log" | grep -Eo '[0-9]+') inputs"
    local slow=("$found"/slow-unit-*)
    if [ -e "${slow[0]}" ]; then echo "$t: ${#slow[@]} slow inputs kept in $found/"; fi
  else
    echo "$t: FINDING, see $log and $found/"
    return 1
  fi
}

if [ "$mode" = merge ]; then
  for t in "${targets[@]}"; do
    mkdir -p "fuzz/corpus/$t" "$build/corpus/$t"
    QW_FUZZ_DIR=$scratch "$build/fuzz/fuzz_$t" -merge=1 "$PWD/fuzz/corpus/$t" "$build/corpus/$t" \
      >/dev/null 2>&1
    echo "$t: $(ls "fuzz/corpus/$t" | wc -l) inputs kept"
  done
  exit 0
fi

pids=() status=0
for t in "${targets[@]}"; do
  run_one "$t" & pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
