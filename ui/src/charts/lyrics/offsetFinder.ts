// An imported chart often belongs to another edit of the song. The shift that lays its words
// (or lines) over most of the detected vocal activity, starts on the voice's onsets, is found by
// sliding one set of intervals over the other: 10 ms steps over ±15 s, then 1 ms steps.
import type { Chart } from "../chartTypes.ts";
import { voicedRuns, type Run } from "./referencePitch.ts";

export const searchMs = 15_000;
export const coarseStepMs = 10;
// Shifts smaller than this are not worth offering.
export const minOfferMs = 50;

export interface OffsetProposal {
  shiftMs: number;
  question: string;
}

function merged(intervals: readonly Run[]): Run[] {
  const sorted = [...intervals].sort((a, b) => a.startMs - b.startMs);
  const result: Run[] = [];
  for (const run of sorted) {
    const last = result.at(-1);
    if (last && run.startMs <= last.endMs) last.endMs = Math.max(last.endMs, run.endMs);
    else result.push({ ...run });
  }
  return result;
}

// Total overlap of two sorted, disjoint interval lists, the first shifted by `shift`.
export function overlapMs(moved: readonly Run[], fixed: readonly Run[], shift: number): number {
  let total = 0;
  let j = 0;
  for (const run of moved) {
    const start = run.startMs + shift;
    const end = run.endMs + shift;
    while (j < fixed.length && fixed[j]!.endMs <= start) j += 1;
    for (let k = j; k < fixed.length && fixed[k]!.startMs < end; k += 1) {
      total += Math.min(end, fixed[k]!.endMs) - Math.max(start, fixed[k]!.startMs);
    }
  }
  return total;
}

// The vocal activity a chart's text should cover: the voiced reference pitch, or else its lines.
export function vocalActivity(detected: Chart): Run[] {
  const runs = voicedRuns(detected.referencePitch, 0, detected.song.durationMs);
  return runs.length > 0 ? runs : merged(detected.lines.map(({ startMs, endMs }) => ({ startMs, endMs })));
}

export function sungIntervals(chart: Chart): Run[] {
  return merged(
    chart.lines.flatMap((line) =>
      line.words.length > 0
        ? line.words.map(({ startMs, endMs }) => ({ startMs, endMs }))
        : [{ startMs: line.startMs, endMs: line.endMs }],
    ),
  );
}

// Where the sung intervals start: the voice should begin there, not be singing already.
const onsetMs = 250;

function onsetWindows(moved: readonly Run[], before: boolean): Run[] {
  return moved.map(({ startMs }) =>
    before ? { startMs: startMs - onsetMs, endMs: startMs } : { startMs, endMs: startMs + onsetMs },
  );
}

// Sung time over voice, plus voice right after each start, less voice right before it: lines
// whose ends only guess (the next line's start) still lay their starts on the voice's onsets.
export function fitScore(moved: readonly Run[], fixed: readonly Run[], shift: number): number {
  return (
    overlapMs(moved, fixed, shift) +
    overlapMs(onsetWindows(moved, false), fixed, shift) -
    overlapMs(onsetWindows(moved, true), fixed, shift)
  );
}

export function bestShift(moved: readonly Run[], fixed: readonly Run[]): number {
  if (moved.length === 0 || fixed.length === 0) return 0;
  let best = 0;
  let bestScore = fitScore(moved, fixed, 0);
  const consider = (shift: number) => {
    const score = fitScore(moved, fixed, shift);
    // Ties go to the smaller shift, so a chart that fits is left alone.
    if (score > bestScore || (score === bestScore && Math.abs(shift) < Math.abs(best))) {
      best = shift;
      bestScore = score;
    }
  };
  for (let shift = -searchMs; shift <= searchMs; shift += coarseStepMs) consider(shift);
  const centre = best;
  for (let shift = centre - coarseStepMs; shift <= centre + coarseStepMs; shift += 1) consider(shift);
  return best;
}

export function secondsText(ms: number): string {
  return (Math.round(Math.abs(ms) / 10) / 100).toFixed(2).replace(".", ",");
}

export function offsetQuestion(shiftMs: number): string {
  return `Der Liedtext liegt vermutlich ${secondsText(shiftMs)} s ${shiftMs > 0 ? "zu früh" : "zu spät"}. Verschieben?`;
}

// `imported` is the chart after the import, `detected` the one before it (its pitch and lines).
export function proposeOffset(imported: Chart, detected: Chart): OffsetProposal | null {
  const shiftMs = bestShift(sungIntervals(imported), vocalActivity(detected));
  if (Math.abs(shiftMs) < minOfferMs) return null;
  return { shiftMs, question: offsetQuestion(shiftMs) };
}
