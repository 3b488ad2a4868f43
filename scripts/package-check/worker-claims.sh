#!/usr/bin/env bash
# Runs the installed worker the way its systemd unit does — the unit's ExecStart as the unit's
# user, with the unit's Environment= and the installed settings file read as that user — against
# a devstack (private PostgreSQL and gateway on free ports), enqueues a song job and waits until
# the worker claims it; then SIGTERM must end the worker with status 0.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
unit=/lib/systemd/system/lyrafold-worker.service
settings=/etc/lyrafold/worker.env
datadir="$top/var/pg-pkgtest"
vardir="$top/var/pkg-devstack"
db=lyrafold_pkgtest
source "$top/scripts/node-env.sh"
free_port() { node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{process.stdout.write(String(s.address().port));s.close()})'; }
unit_value() { sed -n "s/^$1=//p" "$unit"; }

gateway=""
worker=""
cleanup() {
  if [[ -n "$worker" ]]; then kill -KILL "$worker" 2>/dev/null || true; fi
  if [[ -n "$gateway" ]]; then
    kill -TERM "$gateway" 2>/dev/null || true
    wait "$gateway" 2>/dev/null || true
  fi
  "$top/scripts/pg.sh" stop "$datadir"
}
pg_port=$(free_port)
"$top/scripts/pg.sh" stop "$datadir" 2>/dev/null || true
"$top/scripts/pg.sh" start "$datadir" "$pg_port"
trap cleanup EXIT
psql_db() { PGOPTIONS='-c client_min_messages=warning' psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$pg_port" -U postgres "$@"; }
psql_db -d postgres -c "drop database if exists $db with (force)"
"$top/scripts/db-setup.sh" "$pg_port" "$db"

rm -rf "$vardir" && mkdir -p "$vardir" && chmod 700 "$vardir"
port=$(free_port)
(cd "$top/backend/devstack" &&
  LYRAFOLD_DEVSTACK_VAR="$vardir" LYRAFOLD_DEVSTACK_PG_PORT="$pg_port" LYRAFOLD_DEVSTACK_DB="$db" \
  LYRAFOLD_DEVSTACK_PORT="$port" exec node --import tsx src/main.ts) >"$vardir/gateway.log" 2>&1 </dev/null &
gateway=$!
for (( i = 0; i < 300; i++ )); do
  grep -q "listening" "$vardir/gateway.log" && break
  kill -0 "$gateway" 2>/dev/null || { cat "$vardir/gateway.log" >&2; exit 1; }
  sleep 0.1
done
key=$(node -e 'process.stdout.write(JSON.parse(require("fs").readFileSync(process.argv[1],"utf8")).serviceRoleKey)' "$vardir/secrets.json")

# What an administrator writes into the installed settings file.
cat >"$settings" <<SETTINGS
LYRAFOLD_WORKER_URL=http://127.0.0.1:$port
LYRAFOLD_WORKER_SERVICE_KEY=$key
LYRAFOLD_WORKER_NAME=package-check
LYRAFOLD_WORKER_POLL_MS=200
SETTINGS

user=$(unit_value User)
command=$(unit_value ExecStart)
unit_env=$(unit_value Environment)
cache=/var/cache/$(unit_value CacheDirectory)
# systemd creates the CacheDirectory for the unit's user.
install -d -o "$user" -g "$user" -m 0700 "$cache"
# shellcheck disable=SC2086
# setpriv execs in place (no PAM parent like runuser), so $worker is the worker itself.
setpriv --reuid="$user" --regid="$user" --init-groups -- env -i PATH=/usr/bin:/bin $unit_env \
  sh -c "set -a; . '$settings'; set +a; exec $command" >"$vardir/worker.log" 2>&1 </dev/null &
worker=$!

job=$(psql_db -d "$db" -At <<'SQL'
with member as (
  insert into auth.users (id, email, aud, role)
  values (gen_random_uuid(), 'paket@example.org', 'authenticated', 'authenticated') returning id),
band as (insert into public.groups (name, owner_id) select 'Paketprobe', id from member returning id, owner_id),
song as (
  insert into public.songs (group_id, title, extension, size_bytes, digest, original_path,
                            upload_complete, uploaded_by)
  select id, 'Probe', 'wav', 1000, repeat('a', 64), id || '/probe/original.wav', true, owner_id
  from band returning id, group_id)
insert into public.jobs (group_id, kind, song_id) select group_id, 'process_song', id from song
returning id;
SQL
)
claimed=""
for (( i = 0; i < 300; i++ )); do
  claimed=$(psql_db -d "$db" -Atc "select locked_by from public.jobs where id = '$job' and attempts >= 1")
  [[ -n "$claimed" ]] && break
  kill -0 "$worker" 2>/dev/null || break
  sleep 0.1
done
if [[ "$claimed" != package-check ]]; then
  echo "worker-claims: the job was not claimed by the installed worker:" >&2
  cat "$vardir/worker.log" >&2
  exit 1
fi
echo "worker-claims: job $job claimed by '$claimed' (user $user, $command)"
kill -TERM "$worker"
status=0
wait "$worker" || status=$?
worker=""
if [[ $status -ne 0 ]]; then
  echo "worker-claims: the worker ended with status $status after SIGTERM:" >&2
  cat "$vardir/worker.log" >&2
  exit 1
fi
echo "worker-claims: SIGTERM ended the worker with status 0; its log:"
sed 's/^/  /' "$vardir/worker.log"
