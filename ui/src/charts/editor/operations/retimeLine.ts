// Moves a line to a new span; its words follow, scaled, and stay inside it at 1 ms or more each.
import type { Line } from "../../chartTypes.ts";
import { rounded } from "./rounding.ts";

export const startAfterEnd = "Start muss vor Ende liegen.";

export function retimeLine(line: Line, start: number, end: number): Line {
  const span = end - start;
  if (span < Math.max(1, line.words.length)) throw new Error(startAfterEnd);
  const scale = span / (line.endMs - line.startMs);
  const moved = (ms: number) => start + rounded((ms - line.startMs) * scale);
  const words = line.words.map((word) => {
    const wordStart = Math.min(end - 1, moved(word.startMs));
    return { ...word, startMs: wordStart, endMs: Math.max(wordStart + 1, Math.min(end, moved(word.endMs))) };
  });
  return { ...line, startMs: start, endMs: end, words };
}
