#!/usr/bin/env bash
# Starts and stops a private PostgreSQL 15 cluster for development and tests.
#   scripts/pg.sh start <datadir> <port>   initdb once, start, wait until ready
#   scripts/pg.sh stop <datadir>           stop the recorded postmaster, wait for its exit
# The cluster listens on 127.0.0.1 and on a unix socket inside the datadir, trusts local
# connections (superuser "postgres") and runs as the OS user "postgres" when started by root,
# because postgres refuses to run as root.
set -euo pipefail

bin=/usr/lib/postgresql/15/bin
cmd=${1:-}
datadir=${2:-}
[[ -n "$cmd" && -n "$datadir" ]] || { echo "usage: pg.sh start <datadir> <port> | stop <datadir>" >&2; exit 2; }
mkdir -p "$(dirname "$datadir")"
datadir=$(cd "$(dirname "$datadir")" && pwd)/$(basename "$datadir")
pidfile="$datadir/lyrafold.pid"
logfile="$datadir.log"

as_owner() {
  if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# True when <pid> is the postmaster of this datadir (a stale record may name a reused PID).
is_ours() {
  [[ "$1" =~ ^[0-9]+$ && -r "/proc/$1/cmdline" ]] || return 1
  tr '\0' ' ' <"/proc/$1/cmdline" | grep -qF -- "-D $datadir "
}

# Running: the recorded PID, or else the postmaster's own PID file, names our postmaster.
alive() {
  local pid
  for file in "$pidfile" "$datadir/postmaster.pid"; do
    [[ -f "$file" ]] || continue
    pid=$(head -1 "$file")
    if is_ours "$pid"; then
      [[ "$file" == "$pidfile" ]] || echo "$pid" >"$pidfile"
      return 0
    fi
  done
  return 1
}

init_cluster() {
  mkdir -p "$datadir"
  [[ $(id -u) -eq 0 ]] && chown postgres:postgres "$datadir"
  chmod 700 "$datadir"
  as_owner "$bin/initdb" -D "$datadir" -U postgres --auth=trust --encoding=UTF8 \
    --locale=C.UTF-8 >"$datadir.initdb.log" 2>&1 || { cat "$datadir.initdb.log" >&2; exit 1; }
  cat >>"$datadir/postgresql.conf" <<EOF

# lyrafold local cluster
listen_addresses = '127.0.0.1'
unix_socket_directories = '$datadir'
wal_level = logical
max_connections = 100
shared_buffers = 64MB
log_min_messages = warning
log_min_error_statement = panic
timezone = 'UTC'
EOF
  # Only loopback and the socket: no ::1, no other host.
  cat >"$datadir/pg_hba.conf" <<EOF
local all all trust
host  all all 127.0.0.1/32 trust
local replication all trust
host  replication all 127.0.0.1/32 trust
EOF
}

start() {
  local port=${1:-}
  [[ "$port" =~ ^[0-9]+$ ]] || { echo "pg.sh: start needs a port" >&2; exit 2; }
  if alive; then
    wait_ready "$port"
    return 0
  fi
  [[ -f "$datadir/PG_VERSION" ]] || init_cluster
  # A postmaster.pid left by a killed server would block the start.
  if [[ -f "$datadir/postmaster.pid" ]] && ! is_ours "$(head -1 "$datadir/postmaster.pid")"; then
    rm -f "$datadir/postmaster.pid"
  fi
  : >"$logfile"
  [[ $(id -u) -eq 0 ]] && chown postgres:postgres "$logfile"
  as_owner "$bin/postgres" -D "$datadir" -p "$port" >>"$logfile" 2>&1 </dev/null &
  local launcher=$!
  # runuser forks; the postmaster writes its own PID as the first line of postmaster.pid.
  local i
  for (( i = 0; i < 300; i++ )); do
    if [[ -f "$datadir/postmaster.pid" ]]; then
      local pid
      pid=$(head -1 "$datadir/postmaster.pid")
      if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
        echo "$pid" >"$pidfile"
        break
      fi
    fi
    if ! kill -0 "$launcher" 2>/dev/null; then
      echo "pg.sh: PostgreSQL did not start, see $logfile:" >&2
      tail -20 "$logfile" >&2
      exit 1
    fi
    sleep 0.1
  done
  alive || { echo "pg.sh: no postmaster PID after 30 s" >&2; exit 1; }
  wait_ready "$port"
}

wait_ready() {
  local port=$1 i
  for (( i = 0; i < 300; i++ )); do
    if "$bin/pg_isready" -q -h 127.0.0.1 -p "$port" -U postgres; then return 0; fi
    sleep 0.1
  done
  echo "pg.sh: PostgreSQL on port $port not ready after 30 s" >&2
  exit 1
}

stop() {
  if ! alive; then
    rm -f "$pidfile"
    return 0
  fi
  local pid i
  pid=$(cat "$pidfile")
  # SIGINT = fast shutdown: roll back open transactions, do not wait for clients.
  kill -INT "$pid"
  for (( i = 0; i < 600; i++ )); do
    kill -0 "$pid" 2>/dev/null || { rm -f "$pidfile"; return 0; }
    sleep 0.1
  done
  echo "pg.sh: PostgreSQL (PID $pid) did not stop within 60 s" >&2
  exit 1
}

case "$cmd" in
  start) start "${3:-}" ;;
  stop) stop ;;
  *) echo "usage: pg.sh start <datadir> <port> | stop <datadir>" >&2; exit 2 ;;
esac
