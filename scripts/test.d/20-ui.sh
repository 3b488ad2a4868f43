#!/usr/bin/env bash
# UI logic and components (vitest + testing-library on jsdom) and the strict type check.
set -euo pipefail
source "$(dirname "$0")/../node-env.sh"
cd "$(dirname "$0")/../../ui"
npx --no-install tsc --noEmit -p .
npx --no-install vitest run --reporter=dot
