#!/usr/bin/env bash
# SQL tests on a throwaway PostgreSQL cluster: a fresh database with the platform bootstrap and
# every migration, then each backend/supabase/tests/*.test.sql in its own psql session.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
# A cluster of this run alone, so that parallel runs (other clones, the coordinator) never meet.
datadir="$top/var/pg-sqltest-$$"
db=lyrafold_sqltest
port=""
for candidate in $(seq 55433 55449); do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
[[ -n "$port" ]] || { echo "30-sql: no free port in 55433-55449" >&2; exit 1; }

cleanup() {
  "$top/scripts/pg.sh" stop "$datadir" || true
  rm -rf "$datadir" "$datadir.log" "$datadir.initdb.log"
}
trap cleanup EXIT
"$top/scripts/pg.sh" start "$datadir" "$port"

export PGOPTIONS='-c client_min_messages=warning'
run_psql() { psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres "$@"; }

# Setting up, and setting up again (which must change nothing), both print nothing.
for round in first second; do
  out=$("$top/scripts/db-setup.sh" "$port" "$db" 2>&1) || { echo "$out"; echo "FAIL db-setup ($round run)"; exit 1; }
  [[ -z "$out" ]] || { echo "$out"; echo "FAIL db-setup printed output ($round run)"; exit 1; }
done
run_psql -d "$db" -f "$top/backend/supabase/tests/harness.sql"

migrations=$(find "$top/backend/supabase/migrations" -name "*.sql" | wc -l)
failed=()
for test in "$top"/backend/supabase/tests/*.test.sql; do
  name=$(basename "$test" .test.sql)
  if out=$(run_psql -d "$db" -o /dev/null -v migration_count="$migrations" -f "$test" 2>&1); then
    echo "ok   sql/$name"
  else
    echo "FAIL sql/$name"
    echo "$out" | sed 's/^/     /'
    failed+=("$name")
  fi
done
[[ ${#failed[@]} -eq 0 ]] || { echo "failed SQL tests: ${failed[*]}"; exit 1; }
