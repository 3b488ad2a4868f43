#!/usr/bin/env bash
# Chart validation and editing benchmark: type-checks and bundles charts.bench.ts with the UI's
# tools and runs it on Node. Prints figures; no pass/fail on time. Peaks at about 4 GB of memory.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/scripts/install-npm.sh"
source "$top/scripts/node-env.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$top/ui/node_modules/.bin/tsc" --noEmit -p "$top/bench/charts"
"$top/ui/node_modules/.bin/rolldown" "$top/bench/charts/charts.bench.ts" --platform node --format esm \
  --file "$out/charts.bench.mjs" --log-level warn
node --expose-gc --max-old-space-size=8192 "$out/charts.bench.mjs"
