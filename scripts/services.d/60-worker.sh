#!/usr/bin/env bash
# One processing worker beside the local backend for `make run`, with the devstack's service key
# (var/devstack/secrets.json). PID in var/worker/worker.pid, log var/worker/worker.log.
#   scripts/services.d/60-worker.sh start | stop
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build="${LYRAFOLD_BUILD_DIR:-$top/build}"
vardir="$top/var/worker"
pidfile="$vardir/worker.pid"
logfile="$vardir/worker.log"

alive() { [[ -f "$pidfile" ]] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }

start() {
  mkdir -p "$vardir"
  chmod 700 "$vardir"
  alive && return 0
  local key
  key=$(node -e 'process.stdout.write(JSON.parse(require("fs").readFileSync(process.argv[1],"utf8")).serviceRoleKey)' \
    "$top/var/devstack/secrets.json")
  LYRAFOLD_WORKER_URL="http://127.0.0.1:54321" LYRAFOLD_WORKER_SERVICE_KEY="$key" \
    LYRAFOLD_WORKER_NAME="dev-worker" LYRAFOLD_WORKER_SCRATCH="$vardir/scratch" \
    "$build/lyrafold-worker" >>"$logfile" 2>&1 </dev/null &
  echo $! >"$pidfile"
  echo "worker: processing songs (log: $logfile)"
}

stop() {
  if alive; then
    local pid i
    pid=$(cat "$pidfile")
    kill -TERM "$pid"  # hands a running job back
    for (( i = 0; i < 150; i++ )); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
  fi
  rm -f "$pidfile"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: 60-worker.sh start|stop" >&2; exit 2 ;;
esac
