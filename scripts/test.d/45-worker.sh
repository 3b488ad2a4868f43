#!/usr/bin/env bash
# The processing worker end to end: its own PostgreSQL cluster (var/pg-workertest) and gateway,
# both on free ports, and the built lyrafold-worker processes started by the vitest suite
# (backend/devstack/worker-tests). Everything started here is stopped by PID.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build="${LYRAFOLD_BUILD_DIR:-$top/build}"
datadir="$top/var/pg-workertest"
db=lyrafold_workertest

"$top/scripts/install-npm.sh"
port=$(node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{process.stdout.write(String(s.address().port));s.close()})')
"$top/scripts/pg.sh" stop "$datadir" 2>/dev/null || true
"$top/scripts/pg.sh" start "$datadir" "$port"
trap '"$top/scripts/pg.sh" stop "$datadir"' EXIT

PGOPTIONS='-c client_min_messages=warning' \
  psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres -d postgres \
  -c "drop database if exists $db with (force)"
"$top/scripts/db-setup.sh" "$port" "$db"

cd "$top/backend/devstack"
LYRAFOLD_TEST_PG_PORT=$port LYRAFOLD_TEST_DB=$db LYRAFOLD_TEST_GATEWAY_PORT=0 \
  LYRAFOLD_TEST_VAR="$top/var" LYRAFOLD_WORKER_BIN="$build/lyrafold-worker" \
  LYRAFOLD_AUDIO_BIN="$build/lyrafold-audio" NO_COLOR=1 \
  npx vitest run --config vitest.worker.config.ts
