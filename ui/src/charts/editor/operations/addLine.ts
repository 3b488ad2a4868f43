// Appends a "Neue Zeile" of 1 to 3 seconds after the last line, or before the song's last second.
import type { Chart, Line } from "../../chartTypes.ts";
import { validateChart } from "../../validateChart.ts";
import { distributeWords } from "./distributeWords.ts";
import { sortedByStart } from "./lineOrder.ts";

export const songTooShort = "Song zu kurz.";
const newLineText = "Neue Zeile";

export function addLine(chart: Chart, id: string): Chart {
  const { durationMs } = chart.song;
  const start = Math.min(durationMs - 1000, chart.lines.at(-1)?.endMs ?? 0);
  if (start < 0) throw new Error(songTooShort);
  const end = Math.min(start + 3000, durationMs);
  const line: Line = {
    id,
    startMs: start,
    endMs: end,
    text: newLineText,
    words: distributeWords(newLineText, start, end),
    singers: [chart.parts[0]!],
    type: "solo",
  };
  return validateChart({ ...chart, lines: sortedByStart([...chart.lines, line]) });
}
