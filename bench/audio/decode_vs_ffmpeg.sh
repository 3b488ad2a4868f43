#!/usr/bin/env bash
# Decode + convert a six-minute stereo 44.1 kHz MP3 and FLAC to 48 kHz float: lyrafold-audio
# beside the ffmpeg command-line tool with libsoxr at HQ precision, both writing interleaved
# float32 to /dev/null. Best of three runs each. Prints figures; asserts nothing.
#   bench/audio/decode_vs_ffmpeg.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
tool=$build/lyrafold-audio
[[ -x "$tool" ]] || { echo "missing $tool (build the lyrafold-audio target)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Music-like source: a chord, a sweep and some noise, six minutes.
ffmpeg -nostdin -v error -f lavfi -i "aevalsrc=0.2*sin(2*PI*220*t)+0.15*sin(2*PI*277.2*t)+0.1*sin(2*PI*(200+50*t)*t)|0.2*sin(2*PI*330*t)+0.1*sin(2*PI*440*t):s=44100:d=360" \
  -f lavfi -i "anoisesrc=color=pink:amplitude=0.05:sample_rate=44100:duration=360" \
  -filter_complex "[0][1]amix=inputs=2:normalize=0,aformat=channel_layouts=stereo" \
  -c:a pcm_s16le "$work/src.wav"
ffmpeg -nostdin -v error -i "$work/src.wav" -c:a libmp3lame -b:a 192k "$work/song.mp3"
ffmpeg -nostdin -v error -i "$work/src.wav" -c:a flac "$work/song.flac"

best() {  # best wall time of three runs of "$@", in seconds
  local best=999 t
  for _ in 1 2 3; do
    /usr/bin/time -f %e -o "$work/time" "$@" >/dev/null 2>&1
    t=$(tail -1 "$work/time")
    best=$(awk -v a="$best" -v b="$t" 'BEGIN{print (b<a)?b:a}')
  done
  echo "$best"
}

for f in song.mp3 song.flac; do
  ours=$(best "$tool" decode "$work/$f" --raw /dev/null)
  ref=$(best ffmpeg -nostdin -v error -threads 1 -filter_threads 1 -i "$work/$f" \
    -af aresample=resampler=soxr:precision=20 -ar 48000 -f f32le -y /dev/null)
  frames=$("$tool" decode "$work/$f")
  printf '%-10s lyrafold-audio %6.2f s | ffmpeg (soxr precision 20) %6.2f s | ratio %.2f | %s\n' \
    "$f" "$ours" "$ref" "$(awk -v a="$ours" -v b="$ref" 'BEGIN{print a/b}')" "$frames"
done
