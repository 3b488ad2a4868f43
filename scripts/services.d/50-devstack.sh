#!/usr/bin/env bash
# Local backend for `make run`: PostgreSQL (var/pg-dev, port 54322) with the platform bootstrap
# and the migrations, and the gateway on 127.0.0.1:54321 (PID in var/devstack/gateway.pid).
#   scripts/services.d/50-devstack.sh start | stop
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/scripts/node-env.sh"
datadir="$top/var/pg-dev"
pg_port=54322
db=lyrafold
port=54321
vardir="$top/var/devstack"
pidfile="$vardir/gateway.pid"
logfile="$vardir/gateway.log"

alive() { [[ -f "$pidfile" ]] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }

start() {
  mkdir -p "$vardir"
  chmod 700 "$vardir"
  "$top/scripts/pg.sh" start "$datadir" "$pg_port"
  "$top/scripts/db-setup.sh" "$pg_port" "$db"
  if ! alive; then
    # The gateway reads its secrets from var/devstack/secrets.json and creates them once.
    (cd "$top/backend/devstack" &&
      LYRAFOLD_DEVSTACK_VAR="$vardir" LYRAFOLD_DEVSTACK_PG_PORT="$pg_port" LYRAFOLD_DEVSTACK_DB="$db" \
      LYRAFOLD_DEVSTACK_PORT="$port" exec node --import tsx src/main.ts) >"$logfile" 2>&1 </dev/null &
    echo $! >"$pidfile"
  fi
  local i key
  for (( i = 0; i < 300; i++ )); do
    if [[ -f "$vardir/secrets.json" ]]; then
      key=$(node -e 'process.stdout.write(JSON.parse(require("fs").readFileSync(process.argv[1],"utf8")).anonKey)' "$vardir/secrets.json")
      if curl -fsS -o /dev/null -H "apikey: $key" "http://127.0.0.1:$port/auth/v1/health" 2>/dev/null; then
        echo "devstack: http://127.0.0.1:$port (log: $logfile)"
        return 0
      fi
    fi
    if ! alive; then
      echo "devstack: the gateway did not start:" >&2
      tail -20 "$logfile" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "devstack: no answer from /auth/v1/health after 30 s" >&2
  exit 1
}

stop() {
  if alive; then
    local pid i
    pid=$(cat "$pidfile")
    kill -TERM "$pid"
    for (( i = 0; i < 100; i++ )); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
  fi
  rm -f "$pidfile"
  "$top/scripts/pg.sh" stop "$datadir"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: 50-devstack.sh start|stop" >&2; exit 2 ;;
esac
