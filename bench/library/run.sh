#!/usr/bin/env bash
# Library benchmarks in Chromium on the browser bench's stack (ui/e2e/globalSetup.ts): a 200 MB
# song upload beside curl with one tus PATCH, the page's peak memory, and a 500-song setlist.
# Prints figures; never fails on a time.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/scripts/install-npm.sh"
source "$top/scripts/node-env.sh"
cd "$top/ui"
NO_COLOR=1 npx --no-install vitest run -c vitest.bench.config.ts --disable-console-intercept
