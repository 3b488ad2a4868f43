import type { Chart, Line } from "../../chartTypes.ts";
import { validateChart } from "../../validateChart.ts";
import { indexOfLine, sortedByStart } from "./lineOrder.ts";

export function replaceLine(chart: Chart, id: string, line: Line): Chart {
  const lines = [...chart.lines];
  lines[indexOfLine(lines, id)] = line;
  return validateChart({ ...chart, lines: sortedByStart(lines) });
}
