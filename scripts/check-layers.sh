#!/usr/bin/env bash
# Fails when an include points up the layers: kit/ includes nothing from store/, door/, ftn/,
# wall/ or sysop/; store/ (the shared files) only the kit; door/ and ftn/ nothing from wall/ or
# sysop/ (nor from each other); wall/ nothing from sysop/.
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
forbid kit 'store|door|ftn|wall|sysop'
forbid store 'door|ftn|wall|sysop'
forbid door 'store|ftn|wall|sysop'
forbid ftn 'door|wall|sysop'
forbid wall 'sysop'
exit $status
