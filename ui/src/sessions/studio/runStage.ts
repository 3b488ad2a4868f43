// What the stage shows while a run plays: how far each word is sung, the line after the current
// one, and how far the run has come.
import type { Line, Word } from "../../charts/chartTypes";

export interface RunRange {
  startMs: number;
  endMs: number;
  lines: Line[];
}

/** 0 before the word, 1 after it, in between while it is sung. */
export function wordSweep(word: Word, positionMs: number): number {
  if (word.endMs <= word.startMs) return positionMs >= word.startMs ? 1 : 0;
  return Math.min(1, Math.max(0, (positionMs - word.startMs) / (word.endMs - word.startMs)));
}

/** The run's line being sung or next to come, and the one after it. */
export function stageLines(
  run: RunRange,
  positionMs: number,
): { current?: Line | undefined; next?: Line | undefined } {
  const index = run.lines.findIndex((line) => line.endMs >= positionMs);
  if (index < 0) return {};
  return { current: run.lines[index], next: run.lines[index + 1] };
}

/** Share of the run played, 0 to 1. */
export function runProgress(run: RunRange, positionMs: number): number {
  const length = run.endMs - run.startMs;
  if (length <= 0) return 0;
  return Math.min(1, Math.max(0, (positionMs - run.startMs) / length));
}
