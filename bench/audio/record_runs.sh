#!/usr/bin/env bash
# Record runs on a private sound server (the device tests' loopback), the server at normal
# priority as on a desktop without a real-time grant: N runs of `lyrafold-audio record-check`
# quiet, then N beside one busy core (as a browser or a compile would be). Prints each run's
# last line and, per condition, accepted runs, the largest take lag and the refusals by cause;
# what the engine found lost goes to build/bench-record-runs/<condition>-<n>.log.
#   bench/audio/record_runs.sh [BUILD_DIR] [RUNS] [SECONDS]
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-50}
seconds=${3:-22}
tool="$build/lyrafold-audio"
out="$build/bench-record-runs"
pulse="$out/pulse"
mkdir -p "$out"
export PULSE_SERVER
PULSE_SERVER=$("$top/scripts/pulse-fixture.sh" start "$pulse") || exit 1
hog=""
cleanup() {
  [[ -n "$hog" ]] && kill "$hog" 2>/dev/null
  "$top/scripts/pulse-fixture.sh" stop "$pulse"
}
trap cleanup EXIT

condition() {
  local name=$1 accepted=0 worst=0
  declare -A causes=()
  for i in $(seq 1 "$runs"); do
    local line
    line=$("$tool" record-check --host pulse --seconds "$seconds" 2>"$out/$name-$i.log" | tail -n 1)
    echo "$name $i: $line"
    if [[ $line == accepted* ]]; then
      accepted=$((accepted + 1))
      worst=$(awk -v a="$worst" -v b="${line#*lag_samples=}" 'BEGIN { print (b > a ? b : a) }')
    else
      causes["${line#refused: }"]=$(( ${causes["${line#refused: }"]:-0} + 1 ))
    fi
  done
  echo "== $name: $accepted of $runs accepted, largest take lag $worst samples"
  for cause in "${!causes[@]}"; do echo "   ${causes[$cause]}× $cause"; done
}

condition quiet
sh -c 'while :; do :; done' &
hog=$!
condition busy-core
