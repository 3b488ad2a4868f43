#!/usr/bin/env bash
# UI benchmark (asset sizes, first load in Chromium, desktop start to the entry screen); prints
# figures, never fails on a time. Holds the shared lock of the fixed test port it uses.
#   bench/ui/run.sh [build folder] [runs]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/scripts/install-npm.sh"
source "$top/scripts/node-env.sh"
build=$(cd "${1:-$top/build}" && pwd)
"$top/scripts/build-ui.sh"
exec node "$top/tests/e2e/ports-lock.mjs" node "$top/bench/ui/ui-bench.mjs" "$build" "${2:-5}"
