// Reading the reference pitch contour: voiced runs (f0 above zero) and the median pitch of a span.
import type { ReferencePitch } from "../chartTypes.ts";

export interface Run {
  startMs: number;
  endMs: number;
}

// Runs of voiced steps; gaps shorter than `bridgeMs` are closed (a pitch tracker drops frames).
export function voicedRuns(pitch: ReferencePitch, fromMs = 0, toMs = Infinity, bridgeMs = 30): Run[] {
  const { hopMs, f0Hz } = pitch;
  const first = Math.max(0, Math.floor(fromMs / hopMs));
  const last = Math.min(f0Hz.length, Math.ceil(toMs / hopMs));
  const runs: Run[] = [];
  for (let i = first; i < last; i += 1) {
    if (!((f0Hz[i] ?? 0) > 0)) continue;
    const start = Math.max(fromMs, i * hopMs);
    const end = Math.min(toMs, (i + 1) * hopMs);
    const previous = runs.at(-1);
    if (previous && start - previous.endMs <= bridgeMs) previous.endMs = end;
    else runs.push({ startMs: start, endMs: end });
  }
  return runs;
}

export function voicedMs(runs: readonly Run[]): number {
  return runs.reduce((sum, run) => sum + run.endMs - run.startMs, 0);
}

// The median voiced pitch of a span as a MIDI note number, or null when nothing is voiced.
export function medianMidi(pitch: ReferencePitch, fromMs: number, toMs: number): number | null {
  const values: number[] = [];
  const last = Math.min(pitch.f0Hz.length, Math.ceil(toMs / pitch.hopMs));
  for (let i = Math.max(0, Math.floor(fromMs / pitch.hopMs)); i < last; i += 1) {
    const f = pitch.f0Hz[i] ?? 0;
    if (f > 0) values.push(f);
  }
  if (values.length === 0) return null;
  values.sort((a, b) => a - b);
  const median = values[Math.floor(values.length / 2)]!;
  return 69 + 12 * Math.log2(median / 440);
}
