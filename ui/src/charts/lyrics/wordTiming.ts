// Word times inside a line follow the voice: syllable onsets are found among the voiced runs of
// the reference pitch (or laid over its voiced time), each word starting with its first syllable.
// Without voiced time the words are spread evenly.
import type { ReferencePitch, Word } from "../chartTypes.ts";
import { distributeWords } from "../editor/operations/distributeWords.ts";
import { voicedMs, voicedRuns, type Run } from "./referencePitch.ts";

// The moment at which the given fraction of the runs' voiced time has passed.
export function atVoicedFraction(runs: readonly Run[], fraction: number): number {
  const target = fraction * voicedMs(runs);
  let passed = 0;
  for (const run of runs) {
    const length = run.endMs - run.startMs;
    if (passed + length >= target) return run.startMs + (target - passed);
    passed += length;
  }
  return runs.at(-1)?.endMs ?? 0;
}

function nearestRunStart(runs: readonly Run[], at: number, reach: number): number | null {
  let best: number | null = null;
  for (const run of runs) {
    const distance = Math.abs(run.startMs - at);
    if (distance <= reach && (best === null || distance < Math.abs(best - at))) best = run.startMs;
  }
  return best;
}

interface Candidate {
  at: number;
  /** Inside a run: a syllable sung legato after the one before. */
  inner: boolean;
}

const innerPenalty = 0.5;

// Run starts, and points inside runs long enough to hold more than one syllable.
function candidatesOf(runs: readonly Run[], meanMs: number): Candidate[] {
  return runs.flatMap((run) => {
    const length = run.endMs - run.startMs;
    const pieces = Math.max(1, Math.round(length / meanMs));
    return Array.from({ length: pieces }, (_, p) => ({
      at: run.startMs + (p * length) / pieces,
      inner: p > 0,
    }));
  });
}

// Syllable onsets by a dynamic programme over onset candidates: each syllable's length (to the
// next onset) should be near the line's mean, an onset inside a run costs extra, and run starts
// may be passed over (a tracker that loses frames splits a syllable). Null when there are fewer
// candidates than syllables.
export function syllableOnsets(runs: readonly Run[], total: number): number[] | null {
  const first = runs[0]!.startMs;
  const end = runs.at(-1)!.endMs;
  const meanMs = Math.max(1, (end - first) / total);
  const candidates = candidatesOf(runs, meanMs);
  const c = candidates.length;
  if (c < total) return null;
  const lengthCost = (ms: number) => (ms <= 0 ? Infinity : Math.log(ms / meanMs) ** 2);
  const cost = Array.from({ length: total }, () => new Float64Array(c).fill(Infinity));
  const from = Array.from({ length: total }, () => new Int32Array(c).fill(-1));
  cost[0]![0] = 0;
  for (let k = 1; k < total; k += 1) {
    for (let j = k; j < c; j += 1) {
      const extra = candidates[j]!.inner ? innerPenalty : 0;
      for (let i = k - 1; i < j; i += 1) {
        const value = cost[k - 1]![i]! + lengthCost(candidates[j]!.at - candidates[i]!.at) + extra;
        if (value < cost[k]![j]!) {
          cost[k]![j] = value;
          from[k]![j] = i;
        }
      }
    }
  }
  let best = -1;
  let bestCost = Infinity;
  for (let j = total - 1; j < c; j += 1) {
    const value = cost[total - 1]![j]! + lengthCost(end - candidates[j]!.at);
    if (value < bestCost) {
      bestCost = value;
      best = j;
    }
  }
  if (best < 0) return null;
  const onsets = new Array<number>(total);
  for (let k = total - 1; k >= 0; k -= 1) {
    onsets[k] = candidates[best]!.at;
    best = from[k]![best]!;
  }
  return onsets;
}

export function timeWords(
  words: readonly string[],
  syllables: readonly number[],
  startMs: number,
  endMs: number,
  pitch: ReferencePitch,
): Word[] {
  if (words.length === 0) return [];
  if (endMs - startMs < words.length) return [];
  const runs = voicedRuns(pitch, startMs, endMs);
  if (runs.length === 0) return distributeWords(words.join(" "), startMs, endMs);
  const counts = syllables.map((s) => Math.max(1, s));
  const total = counts.reduce((a, b) => a + b, 0);
  const reach = (0.6 * voicedMs(runs)) / total;
  const onsets = syllableOnsets(runs, total);
  const starts: number[] = [];
  let before = 0;
  counts.forEach((count, i) => {
    const guess = atVoicedFraction(runs, before / total);
    const snapped = onsets?.[before] ?? nearestRunStart(runs, guess, reach) ?? guess;
    const floor = i === 0 ? startMs : starts[i - 1]! + 1;
    starts.push(Math.round(Math.min(endMs - (words.length - i), Math.max(floor, snapped))));
    before += count;
  });
  return words.map((text, i) => ({
    text,
    startMs: starts[i]!,
    endMs: i + 1 < words.length ? starts[i + 1]! : endMs,
  }));
}
