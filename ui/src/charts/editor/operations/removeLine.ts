import type { Chart } from "../../chartTypes.ts";
import { validateChart } from "../../validateChart.ts";
import { indexOfLine } from "./lineOrder.ts";

export function removeLine(chart: Chart, id: string): Chart {
  const index = indexOfLine(chart.lines, id);
  return validateChart({
    ...chart,
    lines: [...chart.lines.slice(0, index), ...chart.lines.slice(index + 1)],
  });
}
