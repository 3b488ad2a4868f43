// Cuts a line in two halves of its words; the cut lies midway between the halves.
import type { Chart, Line, Word } from "../../chartTypes.ts";
import { validateChart } from "../../validateChart.ts";
import { distributeWords } from "./distributeWords.ts";
import { indexOfLine } from "./lineOrder.ts";
import { newLineId } from "./newLineId.ts";
import { rounded, roundedDown } from "./rounding.ts";
import { collapseWhiteSpace } from "./words.ts";

export const tooFewWords = "Zum Teilen braucht die Zeile mindestens zwei Wörter.";

export function splitLine(chart: Chart, id: string): Chart {
  const index = indexOfLine(chart.lines, id);
  const line = chart.lines[index]!;
  const words = wordsToSplit(line);
  if (words.length < 2) throw new Error(tooFewWords);
  const k = roundedDown(words.length / 2);
  const firstHalf = words.slice(0, k);
  const secondHalf = words.slice(k);
  const cut = rounded((firstHalf[k - 1]!.endMs + secondHalf[0]!.startMs) / 2);
  const first: Line = { ...line, text: joined(firstHalf), endMs: cut, words: firstHalf };
  const second: Line = {
    ...line,
    id: newLineId(),
    text: joined(secondHalf),
    startMs: cut,
    words: secondHalf,
  };
  const lines = [...chart.lines.slice(0, index), first, second, ...chart.lines.slice(index + 1)];
  return validateChart({ ...chart, lines });
}

// The line's own words while they still spell its text one after another; else the text spread anew.
function wordsToSplit(line: Line): Word[] {
  const { words } = line;
  const spellsText = joined(words) === collapseWhiteSpace(line.text);
  const inSequence = words.every((word, i) => i === 0 || word.startMs >= words[i - 1]!.endMs);
  return spellsText && inSequence ? words : distributeWords(line.text, line.startMs, line.endMs);
}

function joined(words: readonly Word[]): string {
  return words.map((word) => word.text).join(" ");
}
