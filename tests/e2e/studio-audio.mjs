// Reading WAV files (the app's takes, the worker's stems) and finding where one signal lies in
// another, for the checks that no screen shows.

/** Channels of a PCM (16/24/32-bit) or float (32-bit) WAV file as Float32Arrays, and its rate. */
export function readWav(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (at) => String.fromCharCode(...bytes.subarray(at, at + 4));
  if (tag(0) !== "RIFF" || tag(8) !== "WAVE")
    throw new Error("not a RIFF WAVE file");
  let format;
  for (let at = 12; at + 8 <= bytes.length;) {
    const id = tag(at);
    const size = view.getUint32(at + 4, true);
    const body = at + 8;
    if (id === "fmt ") {
      let code = view.getUint16(body, true);
      if (code === 0xfffe) code = view.getUint16(body + 24, true);
      format = {
        code,
        channels: view.getUint16(body + 2, true),
        rate: view.getUint32(body + 4, true),
        bits: view.getUint16(body + 14, true),
      };
    } else if (id === "data") {
      if (!format) throw new Error("data before fmt");
      return { rate: format.rate, channels: decode(view, body, size, format) };
    }
    at = body + size + (size % 2);
  }
  throw new Error("no data chunk");
}

function decode(view, start, size, { code, channels, bits }) {
  const width = bits / 8;
  const frames = Math.floor(size / (width * channels));
  const out = Array.from({ length: channels }, () => new Float32Array(frames));
  for (let f = 0; f < frames; f++)
    for (let c = 0; c < channels; c++) {
      const at = start + (f * channels + c) * width;
      let v;
      if (code === 3 && bits === 32) v = view.getFloat32(at, true);
      else if (bits === 16) v = view.getInt16(at, true) / 32768;
      else if (bits === 24)
        v =
          (view.getUint8(at) |
            (view.getUint8(at + 1) << 8) |
            (view.getInt8(at + 2) << 16)) /
          8388608;
      else if (bits === 32) v = view.getInt32(at, true) / 2147483648;
      else throw new Error(`unsupported WAV format ${code}/${bits}`);
      out[c][f] = v;
    }
  return out;
}

export function mono(channels) {
  if (channels.length === 1) return channels[0];
  const out = new Float32Array(channels[0].length);
  for (const channel of channels)
    for (let i = 0; i < out.length; i++) out[i] += channel[i] / channels.length;
  return out;
}

/**
 * The lag d in [−range, range] at which `part[i]` best matches `whole[offset + i + d]` over
 * `part[from … from + length)`, with the normalised correlation there.
 */
export function bestLag(
  part,
  whole,
  offset,
  { from = 0, length = part.length, range = 480 } = {},
) {
  const end = Math.min(part.length, from + length);
  let best = { lag: 0, correlation: -Infinity };
  let partEnergy = 0;
  for (let i = from; i < end; i++) partEnergy += part[i] * part[i];
  for (let d = -range; d <= range; d++) {
    let sum = 0;
    let energy = 0;
    for (let i = from; i < end; i++) {
      const j = offset + i + d;
      const w = j >= 0 && j < whole.length ? whole[j] : 0;
      sum += part[i] * w;
      energy += w * w;
    }
    const correlation = sum / Math.sqrt(partEnergy * energy || 1);
    if (correlation > best.correlation) best = { lag: d, correlation };
  }
  return best;
}
