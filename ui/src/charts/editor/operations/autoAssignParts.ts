// Casts a chart for n parts: repeated lines (a chorus) go to everyone, the others rotate through
// the parts; repeated lines do not advance the rotation.
import type { Chart, Line } from "../../chartTypes.ts";
import { validateChart } from "../../validateChart.ts";
import { lineTypeForSingers } from "./lineTypeForSingers.ts";

export const partsOutOfRange = "Wähle 2 bis 8 Parts.";

// Texts that differ only in capitals, punctuation, spacing or compatibility forms count as one.
export function normalisedLineText(text: string): string {
  return text
    .normalize("NFKC")
    .toLocaleLowerCase()
    .replace(/[^\p{L}\p{Nd}]+/gu, " ")
    .trim();
}

export function autoAssignParts(chart: Chart, n: number): Chart {
  if (!Number.isInteger(n) || n < 2 || n > 8) throw new Error(partsOutOfRange);
  const parts = Array.from({ length: n }, (_, i) => `P${i + 1}`);
  const texts = chart.lines.map((line) => normalisedLineText(line.text));
  const counts = new Map<string, number>();
  for (const text of texts) counts.set(text, (counts.get(text) ?? 0) + 1);
  let turn = 0;
  const lines = chart.lines.map((line, i): Line => {
    const text = texts[i]!;
    const repeated = text !== "" && counts.get(text)! > 1;
    const singers = repeated ? parts : [parts[turn++ % n]!];
    return { ...line, singers, type: lineTypeForSingers(singers) };
  });
  return validateChart({ ...chart, parts, lines });
}
