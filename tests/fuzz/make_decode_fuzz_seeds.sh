#!/usr/bin/env bash
# make_decode_fuzz_seeds.sh OUT — tiny valid files of every container and codec the decoder must
# read, made here with ffmpeg and sox (and one MPEG-1 Layer I stream by hand: no encoder here
# writes that layer), as seeds for decode_fuzz. Each seed is the file behind one 0 byte: the fuzz target
# reads its first byte as "no signature in front".
set -euo pipefail
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"

# name | rate | seconds | ffmpeg output options
while IFS='|' read -r name rate seconds options; do
  # shellcheck disable=SC2086  # the options are several words on purpose
  ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:sample_rate=$rate:duration=$seconds" \
    $options "$name"
done <<'LIST'
u8.wav|8000|0.06|-c:a pcm_u8
s16.wav|8000|0.06|-c:a pcm_s16le
s24.wav|8000|0.06|-c:a pcm_s24le
s32.wav|8000|0.06|-c:a pcm_s32le
f32.wav|8000|0.06|-c:a pcm_f32le
f64.wav|8000|0.06|-c:a pcm_f64le
ms_adpcm.wav|8000|0.06|-c:a adpcm_ms
ima_adpcm.wav|8000|0.06|-c:a adpcm_ima_wav
s16.aiff|8000|0.06|-c:a pcm_s16be
f32.aifc|8000|0.06|-c:a pcm_f32be -f aiff
s16.caf|8000|0.06|-c:a pcm_s16le
alac.caf|8000|0.06|-c:a alac
aac.m4a|8000|0.06|-c:a aac -b:a 16k
alac.m4a|8000|0.06|-c:a alac
flac.mka|8000|0.06|-c:a flac
vorbis.webm|8000|0.06|-c:a libvorbis
vorbis.ogg|8000|0.06|-c:a libvorbis
flac.oga|8000|0.06|-c:a flac -f ogg
opus.ogg|48000|0.06|-c:a libopus -b:a 8k
layer3.mp3|32000|0.06|-c:a libmp3lame -b:a 32k
layer3_mpeg2.mp3|16000|0.06|-c:a libmp3lame -b:a 8k
layer2.mp2|32000|0.06|-c:a mp2 -b:a 32k
layer2_mpeg2.mp2|16000|0.3|-c:a mp2 -b:a 8k
adts.aac|8000|0.06|-c:a aac -b:a 16k -f adts
LIST

# FFmpeg's FLAC muxer reserves 8 KiB of padding; sox writes a lean native FLAC file.
sox -n -r 8000 -c 1 native.flac synth 0.06 sine 440

# MPEG-1 Layer I, mono, 32 kHz, 32 kbit/s: header FF FF 18 C0 and an all-zero allocation make a
# silent 48-byte frame.
for _ in 1 2 3 4 5 6; do
  printf '\377\377\030\300'
  head -c 44 /dev/zero
done > layer1.mp1

for file in *; do
  { printf '\0'; cat "$file"; } > "$out/$file"
done
