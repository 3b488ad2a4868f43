// "Alles verschieben": every line and word moves by the same time. Lines pushed past either end
// of the song are cut at it; a line left with no time at all is dropped.
import type { Chart, Line } from "../chartTypes.ts";
import { validateChart } from "../validateChart.ts";

export const shiftNotANumber = "Gib die Verschiebung in ganzen Millisekunden an.";

function shiftLine(line: Line, ms: number, durationMs: number): Line | null {
  const start = Math.max(0, line.startMs + ms);
  const end = Math.min(durationMs, line.endMs + ms);
  if (end - start < 1) return null;
  const words = line.words
    .map((word) => ({
      ...word,
      startMs: Math.max(start, word.startMs + ms),
      endMs: Math.min(end, word.endMs + ms),
    }))
    .filter((word) => word.startMs < word.endMs);
  return { ...line, startMs: start, endMs: end, words };
}

export function shiftChart(chart: Chart, ms: number): Chart {
  if (!Number.isInteger(ms)) throw new Error(shiftNotANumber);
  const lines = chart.lines
    .map((line) => shiftLine(line, ms, chart.song.durationMs))
    .filter((line): line is Line => line !== null);
  return validateChart({ ...chart, lines });
}
