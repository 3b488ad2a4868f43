// What the stage shows while a run plays: how far each word is sung, the line after the current
// one, and how far the run has come. The moving parts are stepped: the status arrives ten times a
// second, and every change the eye would not see still costs a repaint.
import type { Line, Word } from "../../charts/chartTypes";

export interface RunRange {
  startMs: number;
  endMs: number;
  lines: Line[];
}

// A word's sweep moves in twentieths: a short word still advances on every status, a held note
// does not repaint for a fraction of a pixel.
export const sweepSteps = 20;
// The run's progress in hundredths: a thin bar, a step or two of pixels at most.
export const progressSteps = 100;
// The input level in twentieths, like the segments of a hardware meter.
export const levelSteps = 20;

const stepped = (share: number, steps: number) => Math.floor(share * steps) / steps;

/** 0 before the word, 1 after it, in between while it is sung. */
export function wordSweep(word: Word, positionMs: number): number {
  if (word.endMs <= word.startMs) return positionMs >= word.startMs ? 1 : 0;
  return Math.min(1, Math.max(0, (positionMs - word.startMs) / (word.endMs - word.startMs)));
}

export function steppedSweep(word: Word, positionMs: number): number {
  return stepped(wordSweep(word, positionMs), sweepSteps);
}

/** Index in the run of the line being sung or next to come; -1 after the last. */
export function stageLineIndex(run: RunRange, positionMs: number): number {
  return run.lines.findIndex((line) => line.endMs >= positionMs);
}

/** Share of the run played, 0 to 1. */
export function runProgress(run: RunRange, positionMs: number): number {
  const length = run.endMs - run.startMs;
  if (length <= 0) return 0;
  return Math.min(1, Math.max(0, (positionMs - run.startMs) / length));
}

export function steppedProgress(run: RunRange, positionMs: number): number {
  return stepped(runProgress(run, positionMs), progressSteps);
}

/** The peak as the meter shows it; a clipping peak stays full. */
export function steppedLevel(peak: number | null): number {
  return stepped(Math.min(1, Math.max(0, peak ?? 0)), levelSteps);
}
