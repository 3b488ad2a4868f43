#!/usr/bin/env bash
# Builds ui/dist when any UI source is newer than the last build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
ui="$top/ui"
[[ -f "$ui/package.json" ]] || exit 0
stamp="$ui/dist/.built"
if [[ -f "$stamp" ]] && [[ -z $(find "$ui" -path "$ui/node_modules" -prune -o -path "$ui/dist" -prune -o -newer "$stamp" -type f -print -quit) ]]; then
  exit 0
fi
(cd "$ui" && npm run --silent build)
touch "$stamp"
