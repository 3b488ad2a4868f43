#!/usr/bin/env bash
# The developer tool end to end: click track out, delayed copy through sox, latency back; decode
# figures; German message and status 1 on failure.
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$tool" clicks clicks.wav | grep -qx 'frames=240000'
# 480 samples = 10 ms of delay, then back to the take format (mono, 48 kHz, 24-bit).
sox clicks.wav -b 24 -e signed-integer delayed.wav pad 480s 0 trim 0 240000s
out=$("$tool" measure delayed.wav)
[[ "$out" == "latency_ms=10" ]] || { echo "measure: $out"; exit 1; }

ffmpeg -nostdin -v error -f lavfi -i sine=sample_rate=44100:duration=1 -ac 2 -c:a flac s.flac
"$tool" decode s.flac --raw s.f32 | grep -q '^channels=2 frames=48000 '
[[ $(stat -c %s s.f32) -eq $((48000 * 2 * 4)) ]]
out=$("$tool" resample s.f32 2 48000 44100 r.f32)
[[ "$out" == "channels=2 frames=44100" ]] || { echo "resample: $out"; exit 1; }
[[ $(stat -c %s r.f32) -eq $((44100 * 2 * 4)) ]]

# The engine's calibration run on the simulated loopback: exact at 48 kHz, within one sample
# (1/48 ms) with a drifting 44.1 kHz microphone; a click later than the search window fails.
out=$("$tool" simulate-calibrate 25)
[[ "$out" == "latency_ms=25" ]] || { echo "simulate-calibrate: $out"; exit 1; }
out=$("$tool" simulate-calibrate 137.5 44100 -700)
awk -v o="${out#latency_ms=}" 'BEGIN { d = o - 137.5; exit !(d <= 1/48 && d >= -1/48) }' ||
  { echo "simulate-calibrate 44.1 kHz: $out"; exit 1; }
set +e
err=$("$tool" simulate-calibrate 600 2>&1 >/dev/null); rc=$?
set -e
[[ $rc -eq 1 && "$err" == "Klick nicht erkannt. Einen Kopfhörer direkt ans Mikrofon halten und erneut kalibrieren." ]] ||
  { echo "simulate-calibrate failure: $rc $err"; exit 1; }

set +e
err=$("$tool" decode missing.wav 2>&1 >/dev/null); rc=$?
set -e
[[ $rc -eq 1 && "$err" == "Audiodatei kann nicht geöffnet werden." ]] || { echo "failure: $rc $err"; exit 1; }
echo ok
