#!/usr/bin/env bash
# SQL tests on a throwaway PostgreSQL cluster: a fresh database with the platform bootstrap and
# every migration, then each backend/supabase/tests/*.test.sql in its own psql session.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
datadir="$top/var/pg-sqltest"
port=55433
db=lyrafold_sqltest

"$top/scripts/pg.sh" start "$datadir" "$port"
trap '"$top/scripts/pg.sh" stop "$datadir"' EXIT

export PGOPTIONS='-c client_min_messages=warning'
run_psql() { psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres "$@"; }

run_psql -d postgres -c "drop database if exists $db with (force)"
"$top/scripts/db-setup.sh" "$port" "$db"
# Migrating again must change nothing and fail nowhere.
"$top/scripts/db-setup.sh" "$port" "$db"
run_psql -d "$db" -f "$top/backend/supabase/tests/harness.sql"

failed=()
for test in "$top"/backend/supabase/tests/*.test.sql; do
  name=$(basename "$test" .test.sql)
  if out=$(run_psql -d "$db" -o /dev/null -f "$test" 2>&1); then
    echo "ok   sql/$name"
  else
    echo "FAIL sql/$name"
    echo "$out" | sed 's/^/     /'
    failed+=("$name")
  fi
done
[[ ${#failed[@]} -eq 0 ]] || { echo "failed SQL tests: ${failed[*]}"; exit 1; }
