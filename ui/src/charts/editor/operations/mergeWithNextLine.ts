// Joins a line with the one after it in the list; they must not overlap (touching is fine).
import type { Chart, Line } from "../../chartTypes.ts";
import { validateChart } from "../../validateChart.ts";
import { lineTypeForSingers } from "./lineTypeForSingers.ts";

export const noNextLine = "Es gibt keine folgende Zeile.";
export const linesOverlap = "Überlappende Zeilen bitte zuerst zeitlich trennen.";

export function mergeWithNextLine(chart: Chart, id: string): Chart {
  const index = chart.lines.findIndex((line) => line.id === id);
  const first = chart.lines[index];
  const second = chart.lines[index + 1];
  if (index < 0 || !first || !second) throw new Error(noNextLine);
  if (first.endMs > second.startMs) throw new Error(linesOverlap);
  const singers = [...first.singers, ...second.singers.filter((singer) => !first.singers.includes(singer))];
  const merged: Line = {
    ...first,
    endMs: second.endMs,
    text: `${first.text} ${second.text}`,
    words: [...first.words, ...second.words],
    singers,
    type: lineTypeForSingers(singers),
  };
  const lines = [...chart.lines.slice(0, index), merged, ...chart.lines.slice(index + 2)];
  return validateChart({ ...chart, lines });
}
