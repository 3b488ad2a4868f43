#!/usr/bin/env bash
# A private PulseAudio daemon as a real loopback for device tests: a null sink "loop" at 48 kHz
# float (description "Schleife") whose monitor is the default source, on a private socket.
#   pulse-fixture.sh start DIR   starts it, waits until it answers, prints PULSE_SERVER's value
#   pulse-fixture.sh stop DIR    stops the daemon started in DIR by its PID and waits for its exit
# Clients use PULSE_SERVER=unix:DIR/native. No realtime scheduling: on a busy machine its
# watchdog would kill the daemon in the middle of a test.
set -euo pipefail
action=${1:-}
dir=${2:-}
[[ -n "$action" && -n "$dir" ]] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
server="unix:$dir/native"

stop() {
  [[ -f "$dir/pid" ]] || return 0
  local pid
  pid=$(cat "$dir/pid")
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; sleep 0.1; fi
  fi
  rm -f "$dir/pid"
}

start() {
  stop
  rm -rf "$dir/home" "$dir/runtime" "$dir/native"
  mkdir -p "$dir/home" "$dir/runtime"
  chmod 700 "$dir/runtime"
  cat >"$dir/daemon.pa" <<PA
load-module module-null-sink sink_name=loop rate=48000 channels=2 format=float32le sink_properties=device.description=Schleife
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
set-default-sink loop
set-default-source loop.monitor
PA
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config" \
    setsid pulseaudio -n -F "$dir/daemon.pa" --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disallow-exit --realtime=no --high-priority=no --log-target=file:"$dir/daemon.log" \
    </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/pid"
  for _ in $(seq 1 100); do
    if PULSE_SERVER="$server" pactl info >/dev/null 2>&1; then echo "$server"; return 0; fi
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
    sleep 0.05
  done
  echo "pulse-fixture: the daemon did not answer (see $dir/daemon.log)" >&2
  stop
  return 1
}

case "$action" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
