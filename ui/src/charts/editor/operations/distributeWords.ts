// Spreads a text's words evenly over a span: they tile it without gaps, at least 1 ms each.
import type { Word } from "../../chartTypes.ts";
import { roundedDown } from "./rounding.ts";
import { splitWords } from "./words.ts";

export const lineTooShort = "Die Zeile ist zu kurz für diesen Text.";

export function distributeWords(text: string, start: number, end: number): Word[] {
  const pieces = splitWords(text);
  const n = pieces.length;
  const span = end - start;
  if (span < n) throw new Error(lineTooShort);
  return pieces.map((piece, i) => ({
    text: piece,
    startMs: start + roundedDown((i * span) / n),
    endMs: start + roundedDown(((i + 1) * span) / n),
  }));
}
