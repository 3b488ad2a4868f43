// The gate every chart passes when it is loaded, edited or sent: the schema of version 1, then
// the ordering and reference rules a schema cannot express, in one pass over lines and words.
import type { Chart, Line } from "./chartTypes.ts";
import { validate as matchesSchema, type SchemaViolation } from "./validateChart.compiled.js";
import { violationText } from "./violationText.ts";

export function validateChart(value: unknown): Chart {
  if (!matchesSchema(value)) {
    throw new Error(`Ungültiges Chart: ${summary(matchesSchema.errors ?? [])}`);
  }
  const chart = value as Chart;
  checkLines(chart);
  return chart;
}

function summary(violations: readonly SchemaViolation[]): string {
  return violations.map((v) => `data${v.instancePath} ${violationText(v.message)}`).join(", ");
}

function checkLines(chart: Chart): void {
  const seen = new Set<string>();
  const parts = new Set(chart.parts);
  let previousStart = -1;
  for (const line of chart.lines) {
    if (seen.has(line.id)) throw new Error(`Doppelte Zeilen-ID: ${line.id}`);
    seen.add(line.id);
    if (line.startMs >= line.endMs || line.endMs > chart.song.durationMs || line.startMs < previousStart) {
      throw new Error(`Ungültiges Timing: ${line.id}`);
    }
    previousStart = line.startMs;
    if (line.singers.some((singer) => !parts.has(singer))) throw new Error(`Unbekannter Part: ${line.id}`);
    checkWords(line);
  }
}

function checkWords(line: Line): void {
  let bound = line.startMs;
  for (const word of line.words) {
    if (word.startMs < bound || word.startMs >= word.endMs || word.endMs > line.endMs) {
      throw new Error(`Ungültiges Wort-Timing: ${line.id}`);
    }
    bound = word.startMs;
  }
}
