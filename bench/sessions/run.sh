#!/usr/bin/env bash
# Sessions benchmark on the browser bench's own stack (free ports, own PostgreSQL): change-feed
# latency beside one poll, and the first render of a large session. Prints figures only.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/scripts/install-npm.sh"
source "$top/scripts/node-env.sh"
"$top/ui/node_modules/.bin/tsc" --noEmit -p "$top/bench/sessions"
cd "$top/ui"
NO_COLOR=1 npx --no-install vitest run -c "$top/bench/sessions/vitest.config.ts" --silent=false
