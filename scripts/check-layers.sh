#!/usr/bin/env bash
# Fails when an include points up the layers,
#   kit < store < door, ftn < history < wall < echo < program, sysop:
# kit/ includes nothing above it; store/ (the shared files) only the kit; door/ and ftn/ only
# the kit (not each other; ftn/ not the store); history/ nothing of the wall; wall/ nothing of
# the echo, which it calls through wall/additions.h; program/ (the door's main) and sysop/ are
# the top, beside each other.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
forbid() {
  local folder=$1 above=$2
  local found
  found=$(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($above)/" \
            "$folder"/*.h "$folder"/*.cpp 2>/dev/null || true)
  if [ -n "$found" ]; then
    echo "$folder/ includes from a layer above it:" >&2
    echo "$found" >&2
    status=1
  fi
}
forbid kit 'store|door|ftn|history|wall|echo|program|sysop'
forbid store 'door|ftn|history|wall|echo|program|sysop'
forbid door 'store|ftn|history|wall|echo|program|sysop'
forbid ftn 'store|door|history|wall|echo|program|sysop'
forbid history 'wall|echo|program|sysop'
forbid wall 'echo|program|sysop'
forbid echo 'program|sysop'
forbid sysop 'program'
exit $status
