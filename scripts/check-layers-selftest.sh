#!/usr/bin/env bash
# The layer check's own test: on a scratch copy of the tree's sources, the check passes as the
# tree stands and fails on each way around it: an include written ../wall/quipwall.h in kit/,
# a header in a subfolder of kit/ that includes the wall's, and an extern declaration of a
# wall function in kit/. The link graph's part: a kit library that takes a wall symbol fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

copy() {  # a fresh copy of the sources in $scratch/tree
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree"
  (cd "$here" && git ls-files -z -- '*.h' '*.cpp' | xargs -0 cp --parents -t "$scratch/tree")
}
check() { LAYERS_ROOT=$scratch/tree "$here/scripts/check-layers.sh" "$@" 2>"$scratch/said"; }

status=0
expect_fail() {  # what, then the message the check must give
  if check; then
    echo "check-layers self-test: $1 passed the check" >&2
    status=1
  elif ! grep -q -- "$2" "$scratch/said"; then
    echo "check-layers self-test: $1 failed without naming it:" >&2
    cat "$scratch/said" >&2
    status=1
  fi
}

copy
if ! check; then
  echo "check-layers self-test: the tree as it stands fails:" >&2
  cat "$scratch/said" >&2
  status=1
fi

echo '#include "../wall/quipwall.h"' >>"$scratch/tree/kit/path.cpp"
expect_fail "an include of ../wall/quipwall.h in kit/" "kit/path.cpp:.*includes ../wall/quipwall.h"

copy
mkdir -p "$scratch/tree/kit/deep"
printf '#pragma once\n#include <wall/quipwall.h>\n' >"$scratch/tree/kit/deep/wall_view.h"
expect_fail "a header in a subfolder of kit/" "kit/deep/wall_view.h:2 includes wall/quipwall.h"

copy
printf 'extern void load_wall();\nvoid kit_loads() { load_wall(); }\n' >>"$scratch/tree/kit/path.cpp"
expect_fail "an extern declaration of a wall function in kit/" "kit/path.cpp:.*declares a function extern"

copy
printf 'extern int recNum;\nint kit_record() { return recNum; }\n' >>"$scratch/tree/kit/path.cpp"
expect_fail "an extern declaration of a wall variable in kit/" "declares recNum extern, defined in wall/"

# The link graph, on two libraries built here: kit's takes a symbol wall's defines.
if command -v c++ >/dev/null && command -v ar >/dev/null; then
  copy
  mkdir -p "$scratch/build/kit" "$scratch/build/wall"
  echo 'int wall_symbol() { return 1; }' >"$scratch/wall.cpp"
  echo 'int wall_symbol(); int kit_symbol() { return wall_symbol(); }' >"$scratch/kit.cpp"
  c++ -c "$scratch/wall.cpp" -o "$scratch/wall.o" && ar rcs "$scratch/build/wall/libwall.a" "$scratch/wall.o"
  c++ -c "$scratch/kit.cpp" -o "$scratch/kit.o" && ar rcs "$scratch/build/kit/libkit.a" "$scratch/kit.o"
  if check "$scratch/build"; then
    echo "check-layers self-test: a kit library taking a wall symbol passed the check" >&2
    status=1
  elif ! grep -q "library kit (kit/) takes from wall" "$scratch/said"; then
    echo "check-layers self-test: the link graph failed without naming it:" >&2
    cat "$scratch/said" >&2
    status=1
  fi
fi
[ $status -eq 0 ] && echo "check-layers self-test: every way around the check fails it"
exit $status
