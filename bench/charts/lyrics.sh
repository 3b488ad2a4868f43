#!/usr/bin/env bash
# Lyrics benchmark: paste-and-align beside the even spread, UltraStar import beside JSON.parse.
# Bundles lyrics.bench.ts with the UI's tools and runs it on the pinned Node. Prints figures.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/scripts/install-npm.sh"
source "$top/scripts/node-env.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$top/ui/node_modules/.bin/rolldown" "$top/bench/charts/lyrics.bench.ts" --platform node --format esm \
  --dir "$out" --log-level warn
node "$out/lyrics.bench.js"
