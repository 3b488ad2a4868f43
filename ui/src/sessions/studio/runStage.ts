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
// The run's progress in hundredths, a thin bar moving a few pixels at a time, and in a short run
// no more than once a second.
export const progressSteps = 100;
export const progressStepMs = 1000;
// The input level in twentieths, like the segments of a hardware meter, showing the loudest peak
// of each half second of the run: a singer reads a level, not a flicker.
export const levelSteps = 20;
export const levelWindowMs = 500;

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
  const length = run.endMs - run.startMs;
  if (length <= 0) return 0;
  const stepMs = Math.max(length / progressSteps, progressStepMs);
  return (Math.floor((runProgress(run, positionMs) * length) / stepMs) * stepMs) / length;
}

/** The peak in the meter's steps; a clipping peak stays full. */
export function steppedLevel(peak: number | null): number {
  return stepped(Math.min(1, Math.max(0, peak ?? 0)), levelSteps);
}

export interface LevelHold {
  /** The half second of the run the loudest peak was taken in. */
  window: number;
  loudest: number;
  /** What the meter shows: the loudest peak of the half second before. */
  shown: number;
}

export const silentHold: LevelHold = { window: 0, loudest: 0, shown: 0 };

export function holdLevel(hold: LevelHold, peak: number | null, positionMs: number): LevelHold {
  const window = Math.floor(positionMs / levelWindowMs);
  const level = steppedLevel(peak);
  if (window === hold.window) return { ...hold, loudest: Math.max(hold.loudest, level) };
  return { window, loudest: level, shown: hold.loudest };
}
