#!/usr/bin/env bash
# UI benchmarks; print figures, never fail on a time.
# 1. Chart validation and editing: type-checks and bundles charts.bench.ts with the UI's tools and
#    runs it on Node (peaks at about 4 GB of memory).
# 2. In Chromium on the browser bench's stack (ui/e2e/globalSetup.ts): the library (a 200 MB song
#    upload beside curl with one tus PATCH, the page's peak memory, a 500-song setlist) and the
#    chart editor's first render.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/scripts/install-npm.sh"
source "$top/scripts/node-env.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$top/ui/node_modules/.bin/tsc" --noEmit -p "$top/bench/ui"
"$top/ui/node_modules/.bin/rolldown" "$top/bench/ui/charts.bench.ts" --platform node --format esm \
  --file "$out/charts.bench.mjs" --log-level warn
node --expose-gc --max-old-space-size=8192 "$out/charts.bench.mjs"
cd "$top/ui"
NO_COLOR=1 npx --no-install vitest run -c vitest.bench.config.ts --disable-console-intercept "$@"
