// One entry for every chart file: decode, tell LRC from UltraStar, read, build the chart.
import type { Chart } from "../chartTypes.ts";
import { decodeText } from "./decodeText.ts";
import { chartFromDraft, type DraftChart } from "./draftChart.ts";
import { ChartImportError } from "./importError.ts";
import { parseLrc } from "./lrcParser.ts";
import { parseUltraStar } from "./ultrastarParser.ts";

export type ChartFileFormat = "lrc" | "ultrastar";

export const maxImportBytes = 16 * 1024 * 1024;

export function formatOf(fileName: string, text: string): ChartFileFormat {
  const lower = fileName.toLowerCase();
  if (lower.endsWith(".lrc")) return "lrc";
  if (lower.endsWith(".txt")) return "ultrastar";
  if (/^\s*#[A-Za-z]+:/m.test(text) && !/^\s*\[\d/m.test(text)) return "ultrastar";
  return "lrc";
}

export function readChartFile(fileName: string, bytes: Uint8Array): DraftChart {
  if (bytes.length > maxImportBytes) throw new ChartImportError("Die Datei ist größer als 16 MB.");
  const text = decodeText(bytes);
  return formatOf(fileName, text) === "lrc" ? parseLrc(text) : parseUltraStar(text);
}

export function importChartFile(fileName: string, bytes: Uint8Array, base: Chart): Chart {
  return chartFromDraft(readChartFile(fileName, bytes), base);
}
