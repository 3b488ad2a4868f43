#!/usr/bin/env bash
# The devstack with the real clients: its own PostgreSQL cluster (var/pg-devtest) with a fresh
# database, the gateway (started by the vitest global setup), both on free ports so that runs in
# other clones never meet, and the supabase-js / tus-js-client suites. Everything started here is
# stopped by PID.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
datadir="$top/var/pg-devtest"
db=lyrafold_devtest

"$top/scripts/install-npm.sh"
source "$top/scripts/node-env.sh"
port=$(node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{process.stdout.write(String(s.address().port));s.close()})')
"$top/scripts/pg.sh" stop "$datadir" 2>/dev/null || true
"$top/scripts/pg.sh" start "$datadir" "$port"
trap '"$top/scripts/pg.sh" stop "$datadir"' EXIT

PGOPTIONS='-c client_min_messages=warning' \
  psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres -d postgres \
  -c "drop database if exists $db with (force)"
"$top/scripts/db-setup.sh" "$port" "$db"

cd "$top/backend/devstack"
npx tsc -p . --noEmit
LYRAFOLD_TEST_PG_PORT=$port LYRAFOLD_TEST_DB=$db LYRAFOLD_TEST_GATEWAY_PORT=0 \
  LYRAFOLD_TEST_VAR="$top/var" NO_COLOR=1 npx vitest run
