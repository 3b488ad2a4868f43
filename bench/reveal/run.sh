#!/usr/bin/env bash
# Reveal agreement of two real app windows behind a proxy that delays their server clock calls;
# prints figures, never fails on a time. Needs lyrafold-automation and lyrafold-worker built, and
# holds the shared lock of the fixed test port 55421 that the proxy takes.
#   bench/reveal/run.sh [build folder] [trials per case] [goals|all|engines]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/scripts/install-npm.sh"
source "$top/scripts/node-env.sh"
build=$(cd "${1:-$top/build}" && pwd)
exec node "$top/tests/e2e/ports-lock.mjs" node "$top/bench/reveal/reveal-bench.mjs" "$build" "${2:-3}" "${3:-goals}"
