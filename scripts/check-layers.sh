#!/usr/bin/env bash
# Fails when a folder uses one it may not: a folder uses only itself and the folders ranked
# below it (folders of one rank not each other): kit < store, door, ftn < history < wall <
# echo < program, sysop; the wall calls the echo through wall/additions.h. Checked in every
# source folder and its subfolders: includes by any path ("wall/x.h", <wall/x.h>, "../wall/x.h", a name beside the
# file), extern declarations (no function is declared extern; an extern variable belongs to
# the folder that defines it), and, given a build directory, the link graph (a symbol one
# library leaves undefined and a library of a folder it may not use defines).
#
#   scripts/check-layers.sh [BUILD_DIR]      (LAYERS_ROOT: another tree to check)
set -euo pipefail
root=${LAYERS_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
build=${1:-}
cd "$root"

# folder  rank  the static libraries built from it
RANKS='
kit      0  kit
store    1  store
door     1  door
ftn      1  ftn
history  2  history
wall     3  wall
echo     4  echo
program  5
sysop    5  sysop
tests    6  qw_harness qw_harness_screen
bench    7
fuzz     7  fuzz_replay_support fuzz_support
'

declare -A rank_of lib_folder
while read -r folder rank libs; do
  [ -n "$folder" ] || continue
  rank_of[$folder]=$rank
  for lib in $libs; do lib_folder[$lib]=$folder; done
done <<<"$RANKS"

status=0
fail() {
  echo "check-layers: $*" >&2
  status=1
}

# Whether folder $1 may use folder $2.
may_use() { [ "$1" = "$2" ] || [ "${rank_of[$2]}" -lt "${rank_of[$1]}" ]; }

# The top folder of a path relative to the root ("" when outside every ranked folder).
top_folder() {
  local first=${1%%/*}
  if [ -n "${rank_of[$first]+x}" ]; then echo "$first"; fi
  return 0
}

sources() { find "$1" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) | sort; }

# Every folder with sources has a rank.
for dir in */; do
  dir=${dir%/}
  [ -n "${rank_of[$dir]+x}" ] && continue
  case $dir in build*) continue ;; esac
  if [ -n "$(sources "$dir" | head -1)" ]; then fail "$dir/ holds sources but has no rank in the table"; fi
done

# Includes: each resolved as the compiler would, beside the file first, then from the root.
include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">]'
for folder in "${!rank_of[@]}"; do
  [ -d "$folder" ] || continue
  while IFS=: read -r file line text; do
    [[ $text =~ $include_re ]] || continue
    target=${BASH_REMATCH[1]}
    here=${file%/*}
    if [ -e "$here/$target" ]; then resolved=$here/$target; else resolved=$target; fi
    if [[ $resolved == *..* || $resolved == ./* || $resolved == /* ]]; then
      resolved=$(realpath -m --relative-to="$root" "$resolved")
    fi
    used=$(top_folder "$resolved")
    [ -n "$used" ] || continue
    may_use "$folder" "$used" || fail "$file:$line includes $target ($used/ is not below $folder/)"
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' --include='*.h' --include='*.hpp' --include='*.cpp' \
             --include='*.cc' "$folder" || true)
done

# Extern declarations: a function is declared by including its folder's header, never by an
# extern of its own; an extern variable must be defined in the folder itself or below it.
defined_in() {  # the folders whose sources define variable $1 at namespace scope
  grep -rHE "^[A-Za-z_][A-Za-z0-9_:<>,* ]*[ *&]$1[[:space:]]*(\[[^]]*\])*[[:space:]]*(=[^;]*)?(\{[^}]*\})?;" \
    --include='*.cpp' "${!rank_of[@]}" 2>/dev/null | grep -v '^[^:]*:extern' | cut -d/ -f1 | sort -u || true
}
for folder in "${!rank_of[@]}"; do
  [ -d "$folder" ] || continue
  while IFS=: read -r file line text; do
    [[ $text =~ extern[[:space:]]*\"C\" ]] && continue
    decl=${text%%;*}
    if [[ $decl =~ \( ]]; then
      fail "$file:$line declares a function extern: include the header of its folder instead"
      continue
    fi
    name=$(sed -E 's/\[.*//; s/[[:space:]]*$//; s/.*[^A-Za-z0-9_]//' <<<"$decl")
    for owner in $(defined_in "$name"); do
      may_use "$folder" "$owner" || fail "$file:$line declares $name extern, defined in $owner/ above $folder/"
    done
  done < <(grep -rnE '^[[:space:]]*extern[[:space:]]' --include='*.h' --include='*.cpp' "$folder" || true)
done

# The link graph: every library's undefined symbols against what the libraries of folders it
# may not use define (weak definitions, inline copies every user has, are left aside).
if [ -n "$build" ]; then
  declare -A lib_path
  while IFS= read -r archive; do
    name=$(basename "$archive" .a)
    name=${name#lib}
    [ -n "${lib_folder[$name]+x}" ] && lib_path[$name]=$archive
  done < <(find "$build" -name '*.a' -not -path '*/_deps/*')
  [ ${#lib_path[@]} -gt 0 ] || fail "no library of the table found in $build"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  for lib in "${!lib_path[@]}"; do
    nm -g --defined-only --format=posix "${lib_path[$lib]}" 2>/dev/null |
      awk 'NF >= 2 && $2 ~ /^[TDBRC]$/ { print $1 }' | sort -u >"$tmp/$lib.defined"
    nm -g --undefined-only --format=posix "${lib_path[$lib]}" 2>/dev/null |
      awk 'NF >= 2 && $2 == "U" { print $1 }' | sort -u >"$tmp/$lib.undefined"
  done
  for lib in "${!lib_path[@]}"; do
    for other in "${!lib_path[@]}"; do
      from=${lib_folder[$lib]} to=${lib_folder[$other]}
      may_use "$from" "$to" && continue
      taken=$(comm -12 "$tmp/$lib.undefined" "$tmp/$other.defined")
      [ -z "$taken" ] && continue
      fail "library $lib ($from/) takes from $other ($to/, not below it): $(head -3 <<<"$taken" | c++filt | paste -sd' ' -)"
    done
  done
fi
exit $status
