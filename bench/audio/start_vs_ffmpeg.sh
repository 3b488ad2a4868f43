#!/usr/bin/env bash
# From audio_start to the first played buffer for a six-minute stereo MP3 instrumental plus a
# guide (simulated host), beside the ffmpeg tool decoding the same two files to 48 kHz one after
# the other. Then the after-the-loop and output-callback figures. Best of three; asserts nothing.
#   bench/audio/start_vs_ffmpeg.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
bench=$build/bench/audio/bench_engine
[[ -x "$bench" ]] || { echo "missing $bench (build the bench_engine target)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -nostdin -v error -f lavfi -i "aevalsrc=0.2*sin(2*PI*220*t)+0.1*sin(2*PI*(200+50*t)*t)|0.2*sin(2*PI*330*t):s=44100:d=360" \
  -c:a libmp3lame -b:a 192k "$work/song.mp3"
ffmpeg -nostdin -v error -f lavfi -i "aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*445*t):s=44100:d=360" \
  -c:a libmp3lame -b:a 192k "$work/guide.mp3"

best() {  # best of three printed figures (or wall times) of "$@"
  local best=999 t
  for _ in 1 2 3; do
    if [[ $1 == time ]]; then
      shift
      /usr/bin/time -f %e -o "$work/time" "$@" >/dev/null 2>&1
      t=$(tail -1 "$work/time")
      set -- time "$@"
    else
      t=$("$@")
    fi
    best=$(awk -v a="$best" -v b="$t" 'BEGIN{print (b<a)?b:a}')
  done
  echo "$best"
}

ours=$(best "$bench" start "$work/song.mp3" "$work/guide.mp3")
ref=$(best time bash -c "for f in '$work/song.mp3' '$work/guide.mp3'; do ffmpeg -nostdin -v error -threads 1 -i \"\$f\" -ar 48000 -f f32le -y /dev/null; done")
printf 'audio_start → first buffer %.2f s | ffmpeg decoding both one after the other %.2f s | ratio %.2f (goal ≤ 0.6)\n' \
  "$ours" "$ref" "$(awk -v a="$ours" -v b="$ref" 'BEGIN{print a/b}')"
"$bench" after-loop
"$bench" output-callback
