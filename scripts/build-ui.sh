#!/usr/bin/env bash
# Builds ui/dist (or LYRAFOLD_UI_OUT_DIR) when any UI source, or the build-time server origin,
# changed since the last build. LYRAFOLD_DEFAULT_SERVER_ORIGIN / LYRAFOLD_RELEASE=1 come from the
# CMake settings.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/node-env.sh"
ui="$top/ui"
[[ -f "$ui/package.json" ]] || exit 0
export LYRAFOLD_DEFAULT_SERVER_ORIGIN=${LYRAFOLD_DEFAULT_SERVER_ORIGIN:-http://127.0.0.1:54321}
export LYRAFOLD_RELEASE=${LYRAFOLD_RELEASE:-0}
settings="origin=$LYRAFOLD_DEFAULT_SERVER_ORIGIN release=$LYRAFOLD_RELEASE"
out=${LYRAFOLD_UI_OUT_DIR:-$ui/dist}
stamp="$out/.built"
if [[ -f "$stamp" && "$(cat "$stamp")" == "$settings" ]] && [[ -z $(find "$ui" -path "$ui/node_modules" -prune -o -path "$ui/dist" -prune -o -path "$ui/e2e" -prune -o -newer "$stamp" -type f -print -quit) ]]; then
  exit 0
fi
(cd "$ui" && npx --no-install tsc --noEmit -p . && npx --no-install vite build --outDir "$out" --emptyOutDir)
echo "$settings" > "$stamp"
