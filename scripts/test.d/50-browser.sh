#!/usr/bin/env bash
# The UI in Chromium (Debian's, through playwright-core) against the preview build, with its own
# PostgreSQL cluster and devstack gateways on free ports (ui/e2e/globalSetup.ts); axe-core on
# every screen and dialog visited; screenshots under build/test-artifacts/browser.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/scripts/node-env.sh"
cd "$top/ui"
NO_COLOR=1 npx --no-install vitest run -c vitest.browser.config.ts
