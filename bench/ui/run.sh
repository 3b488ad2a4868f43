#!/usr/bin/env bash
# Chart validation and editing benchmark: bundles charts.bench.ts with the UI's own rolldown and
# runs it on Node. Prints figures; no pass/fail on time. Needs about 4 GB of memory at its peak.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/scripts/install-npm.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$top/ui/node_modules/.bin/rolldown" "$top/bench/ui/charts.bench.ts" --platform node --format esm \
  --file "$out/charts.bench.mjs" --log-level warn
node --expose-gc --max-old-space-size=8192 "$out/charts.bench.mjs"
