// Songs made at test time: a sung melody in the centre over a wide stereo instrumental, written
// as 16-bit PCM WAV.

export function wav16(rate: number, channels: Float32Array[]): Uint8Array {
  const frames = channels[0]!.length;
  const data = frames * channels.length * 2;
  const out = new DataView(new ArrayBuffer(44 + data));
  const tag = (at: number, text: string) => {
    for (let i = 0; i < 4; i++) out.setUint8(at + i, text.charCodeAt(i));
  };
  tag(0, "RIFF");
  out.setUint32(4, 36 + data, true);
  tag(8, "WAVE");
  tag(12, "fmt ");
  out.setUint32(16, 16, true);
  out.setUint16(20, 1, true);
  out.setUint16(22, channels.length, true);
  out.setUint32(24, rate, true);
  out.setUint32(28, rate * channels.length * 2, true);
  out.setUint16(32, channels.length * 2, true);
  out.setUint16(34, 16, true);
  tag(36, "data");
  out.setUint32(40, data, true);
  let at = 44;
  for (let i = 0; i < frames; i++)
    for (const c of channels) {
      out.setInt16(at, Math.round(Math.max(-1, Math.min(1, c[i]!)) * 32767), true);
      at += 2;
    }
  return new Uint8Array(out.buffer);
}

const hz = (midi: number) => 440 * 2 ** ((midi - 69) / 12);

/**
 * A stereo song of `seconds` at 44.1 kHz: phrases of a sung melody (one every `phraseEvery`
 * seconds, two seconds long) in the centre, instruments hard left and right. `seed` changes the
 * notes so that every song has its own digest.
 */
export function centredSong(seconds: number, seed = 0, phraseEvery = 4): Uint8Array {
  const rate = 44100;
  const n = Math.round(seconds * rate);
  const left = new Float32Array(n);
  const right = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    const t = i / rate;
    const step = Math.floor(t * 2) % 4;
    left[i] = 0.1 * Math.sin(2 * Math.PI * hz(48 + 2 * step) * t) + 0.05 * Math.sin(2 * Math.PI * hz(55) * t);
    right[i] = 0.08 * Math.sin(2 * Math.PI * hz(72 - step + (seed % 3)) * t);
    const inPhrase = t % phraseEvery;
    if (t > 1 && inPhrase >= 1 && inPhrase < 3) {
      const note = 60 + ((Math.floor(t * 2) + seed) % 5);
      const env = Math.min(1, (inPhrase - 1) / 0.03, (3 - inPhrase) / 0.04);
      let v = 0;
      for (let h = 1; h <= 6; h++) v += 0.6 ** (h - 1) * Math.sin(2 * Math.PI * hz(note) * h * t);
      left[i]! += 0.25 * env * v;
      right[i]! += 0.25 * env * v;
    }
  }
  return wav16(rate, [left, right]);
}

/** Minutes of quiet mono at 8 kHz: small, but long. */
export function longQuietSong(seconds: number): Uint8Array {
  const n = seconds * 8000;
  const mono = new Float32Array(n);
  for (let i = 0; i < n; i++) mono[i] = 0.01 * Math.sin((2 * Math.PI * 220 * i) / 8000);
  return wav16(8000, [mono]);
}

/**
 * A take as the app writes it: RIFF WAVE, mono, 48 kHz, 24-bit PCM in the extensible format
 * (68-byte header), so that its size is 68 + 3 × samples.
 */
export function takeWav(samples: Float32Array): Uint8Array {
  const out = new DataView(new ArrayBuffer(68 + 3 * samples.length));
  const tag = (at: number, text: string) => {
    for (let i = 0; i < 4; i++) out.setUint8(at + i, text.charCodeAt(i));
  };
  tag(0, "RIFF");
  out.setUint32(4, 60 + 3 * samples.length, true);
  tag(8, "WAVE");
  tag(12, "fmt ");
  out.setUint32(16, 40, true);
  out.setUint16(20, 0xfffe, true);
  out.setUint16(22, 1, true);
  out.setUint32(24, 48000, true);
  out.setUint32(28, 48000 * 3, true);
  out.setUint16(32, 3, true);
  out.setUint16(34, 24, true);
  out.setUint16(36, 22, true);
  out.setUint16(38, 24, true);
  out.setUint32(40, 1, true);
  [0x01, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71].forEach((b, i) =>
    out.setUint8(44 + i, b),
  );
  tag(60, "data");
  out.setUint32(64, 3 * samples.length, true);
  for (let i = 0; i < samples.length; i++) {
    const v = Math.round(Math.max(-1, Math.min(1, samples[i]!)) * 8388607);
    out.setUint8(68 + 3 * i, v & 0xff);
    out.setUint8(69 + 3 * i, (v >> 8) & 0xff);
    out.setUint8(70 + 3 * i, (v >> 16) & 0xff);
  }
  return new Uint8Array(out.buffer);
}

/** A sung note (a few harmonics, soft edges) of `samples` at 48 kHz. */
export function sungNote(samples: number, midi: number): Float32Array {
  const out = new Float32Array(samples);
  const f = hz(midi);
  for (let i = 0; i < samples; i++) {
    const t = i / 48000;
    const env = Math.min(1, i / 480, (samples - i) / 960);
    let v = 0;
    for (let h = 1; h <= 5; h++) v += 0.5 ** (h - 1) * Math.sin(2 * Math.PI * f * h * t);
    out[i] = 0.3 * env * v;
  }
  return out;
}
