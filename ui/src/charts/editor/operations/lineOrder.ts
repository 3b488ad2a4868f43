// Lines in chart order: by start, lines with equal starts keeping their order (sort is stable).
import type { Line } from "../../chartTypes.ts";

export function sortedByStart(lines: readonly Line[]): Line[] {
  return [...lines].sort((a, b) => a.startMs - b.startMs);
}

export const lineMissing = "Zeile fehlt.";

export function indexOfLine(lines: readonly Line[], id: string): number {
  const index = lines.findIndex((line) => line.id === id);
  if (index < 0) throw new Error(lineMissing);
  return index;
}
