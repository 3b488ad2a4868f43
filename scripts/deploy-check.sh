#!/usr/bin/env bash
# Deploys backend/supabase/migrations with the official Supabase CLI (tools/supabase) into a fresh
# database of a private PostgreSQL cluster (var/pg-deploycheck, free port) that holds only what a
# hosted project has before its first migration (backend/platform: roles, auth, storage,
# realtime). Pushes twice: the first applies every migration, the second must apply nothing.
# Everything started here is stopped by PID.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
datadir="$top/var/pg-deploycheck"
db=lyrafold_deploycheck

"$top/scripts/install-npm.sh"
source "$top/scripts/node-env.sh"
cli="$top/tools/supabase/node_modules/.bin/supabase"
port=$(node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{process.stdout.write(String(s.address().port));s.close()})')
scratch=$(mktemp -d)
"$top/scripts/pg.sh" stop "$datadir" 2>/dev/null || true
"$top/scripts/pg.sh" start "$datadir" "$port"
trap '"$top/scripts/pg.sh" stop "$datadir"; rm -rf "$scratch"' EXIT

export PGOPTIONS='-c client_min_messages=warning'
psql_db() { psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres "$@"; }
psql_db -d postgres -c "drop database if exists $db with (force)" -c "create database $db"
for f in "$top"/backend/platform/*.sql; do
  psql_db -d "$db" -1 -f "$f" >/dev/null
done

# The CLI's project folder: a scratch supabase/ whose migrations are the repository's, so the
# CLI's own state (supabase/.temp) and home files stay out of the checkout and the user's home.
mkdir -p "$scratch/project/supabase" "$scratch/home"
ln -s "$top/backend/supabase/migrations" "$scratch/project/supabase/migrations"
supabase() {
  (cd "$scratch/project" &&
    HOME="$scratch/home" SUPABASE_TELEMETRY_DISABLED=1 DO_NOT_TRACK=1 SUPABASE_NO_UPDATE_NOTIFIER=1 \
      "$cli" "$@" 2>&1)
}
push() { supabase db push --db-url "postgresql://postgres@127.0.0.1:$port/$db" --workdir . --yes; }

expected=$(find "$top/backend/supabase/migrations" -name '*.sql' | wc -l)
echo "deploy-check: supabase $(supabase --version) pushes $expected migrations to 127.0.0.1:$port/$db"
first=$(push) || { echo "$first" >&2; echo "deploy-check: the first push failed" >&2; exit 1; }
applied=$(grep -c '^Applying migration ' <<<"$first" || true)
echo "$first" | grep -E '^(Applying migration|Finished)' || true
if [[ "$applied" -ne "$expected" ]]; then
  echo "$first" >&2
  echo "deploy-check: the first push applied $applied of $expected migrations" >&2
  exit 1
fi
recorded=$(psql_db -d "$db" -Atc "select count(*) from supabase_migrations.schema_migrations")
[[ "$recorded" -eq "$expected" ]] || { echo "deploy-check: $recorded migrations recorded, expected $expected" >&2; exit 1; }

second=$(push) || { echo "$second" >&2; echo "deploy-check: the second push failed" >&2; exit 1; }
if grep -q '^Applying migration ' <<<"$second" || ! grep -q 'up to date' <<<"$second"; then
  echo "$second" >&2
  echo "deploy-check: the second push was not empty" >&2
  exit 1
fi
echo "deploy-check: second push: $(grep 'up to date' <<<"$second")"
echo "deploy-check: passed"
