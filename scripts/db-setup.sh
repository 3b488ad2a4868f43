#!/usr/bin/env bash
# scripts/db-setup.sh <port> <dbname>
# Creates the database if missing, applies the platform bootstrap (idempotent, every time) and
# then each migration of backend/supabase/migrations once, in name order, each in one
# transaction together with its record in supabase_migrations.schema_migrations.
# Prints nothing on success.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
port=${1:?usage: db-setup.sh <port> <dbname>}
db=${2:?usage: db-setup.sh <port> <dbname>}
[[ "$db" =~ ^[a-z_][a-z0-9_]*$ ]] || { echo "db-setup.sh: invalid database name: $db" >&2; exit 2; }

export PGOPTIONS='-c client_min_messages=warning'
psql_db() { psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres "$@"; }

exists=$(psql_db -d postgres -Atc "select 1 from pg_database where datname = '$db'")
[[ "$exists" == 1 ]] || psql_db -d postgres -c "create database \"$db\""

for f in "$top"/backend/platform/*.sql; do
  psql_db -d "$db" -1 -f "$f"
done

psql_db -d "$db" <<'SQL'
create schema if not exists supabase_migrations;
create table if not exists supabase_migrations.schema_migrations (
  version text primary key,
  name text,
  statements text[],
  applied_at timestamptz not null default now()
);
SQL

applied=$(psql_db -d "$db" -Atc "select version from supabase_migrations.schema_migrations")
shopt -s nullglob
for f in "$top"/backend/supabase/migrations/*.sql; do
  file=$(basename "$f" .sql)
  version=${file%%_*}
  name=${file#*_}
  grep -qxF "$version" <<<"$applied" && continue
  psql_db -d "$db" -1 -v file="$f" -v version="$version" -v name="$name" -f - <<'SQL'
\i :file
insert into supabase_migrations.schema_migrations (version, name) values (:'version', :'name');
SQL
done
