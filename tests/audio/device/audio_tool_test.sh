#!/usr/bin/env bash
# The developer tool on the private sound server (PULSE_SERVER): the chosen host and its lists,
# a calibration on each real host, and the message for a device that is not there.
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

out=$("$tool" devices 2>/dev/null) || { echo "devices failed"; exit 1; }
expected='host=pulse
defaultInput=Monitor of Schleife
defaultOutput=Schleife
inputs: "Monitor of Schleife"
outputs: "Schleife"'
[[ "$out" == "$expected" ]] || { printf 'devices:\n%s\n' "$out"; exit 1; }

# One calibration, accepted the first time; prints the tool's line.
calibrate() {
  if "$tool" calibrate "$@" >"$work/out" 2>"$work/err"; then cat "$work/out"; return 0; fi
  tail -1 "$work/err"
  return 1
}

# The loopback has no residual delay: the sound server's timing gives exactly 0.
out=$(calibrate --host pulse) || { echo "pulse: $out"; exit 1; }
[[ "$out" == "latency_ms=0 host=pulse" ]] || { echo "pulse: $out"; exit 1; }

# Through ALSA's pulse plugin the delay figure wanders: 0–2.3 ms idle, up to 2.7 ms beside a busy
# core and 3.2 ms under heavy load (memory, disk and CPU at once; 65 runs). A missing latency
# term would cost one of the plugin's buffers, 35 ms or more.
out=$(calibrate --host portaudio) || { echo "portaudio: $out"; exit 1; }
[[ "$out" =~ ^latency_ms=([0-9.]+)\ host=portaudio$ ]] || { echo "portaudio: $out"; exit 1; }
awk -v ms="${BASH_REMATCH[1]}" 'BEGIN { exit !(ms < 10.0) }' || { echo "portaudio: $out"; exit 1; }

if "$tool" calibrate --host pulse --output Nirgends >"$work/out" 2>"$work/err"; then
  echo "unknown output accepted: $(cat "$work/out")"
  exit 1
fi
grep -q 'Das gewählte Gerät ist nicht mehr angeschlossen' "$work/err" ||
  { echo "unknown output: $(cat "$work/err")"; exit 1; }
# One record run on the loopback: every take lies on its song position within one sample.
out=$("$tool" record-check --host pulse --seconds 8 2>"$work/err" | tail -1)
[[ "$out" =~ ^accepted\ lag_samples=([0-9.e-]+)$ ]] || { echo "record-check: $out"; cat "$work/err"; exit 1; }
awk -v lag="${BASH_REMATCH[1]}" 'BEGIN { exit !(lag < 1.0) }' || { echo "record-check: $out"; exit 1; }

echo ok
