#!/usr/bin/env bash
# Load benchmark of the devstack: its own PostgreSQL cluster (var/pg-bench, port 55437) and a
# gateway on a free loopback port inside the benchmark process. Prints figures; no pass/fail on time.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
datadir="$top/var/pg-bench"
port=55437
db=lyrafold_bench
storage="$top/var/bench-storage"

"$top/scripts/install-npm.sh"
source "$top/scripts/node-env.sh"
"$top/scripts/pg.sh" start "$datadir" "$port"
trap '"$top/scripts/pg.sh" stop "$datadir"; rm -rf "$storage"' EXIT
PGOPTIONS='-c client_min_messages=warning' \
  psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres -d postgres \
  -c "drop database if exists $db with (force)"
"$top/scripts/db-setup.sh" "$port" "$db"
rm -rf "$storage"
cd "$top/backend/devstack"
BENCH_PG_PORT=$port BENCH_DB=$db BENCH_VAR="$storage" node --import tsx "$top/bench/backend/load.mts"
