// chart-convert: the editor's chart file readers and writers on the command line.
//   import FILE --duration-ms N            prints the chart JSON the editor would make
//   export CHART.json --format lrc|ultrastar   prints the file
// Bad input ends with status 1 and the German message on standard error.
import { readFileSync } from "node:fs";
import type { Chart } from "../../ui/src/charts/chartTypes.ts";
import { importChartFile } from "../../ui/src/charts/lyrics/importChart.ts";
import { writeLrc } from "../../ui/src/charts/lyrics/lrcWriter.ts";
import { writeUltraStar } from "../../ui/src/charts/lyrics/ultrastarWriter.ts";
import { validateChart } from "../../ui/src/charts/validateChart.ts";

const usage =
  "Aufruf: chart-convert import DATEI --duration-ms N oder chart-convert export CHART.json --format lrc|ultrastar";

function option(args: readonly string[], name: string): string | undefined {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : undefined;
}

// A chart with nothing detected yet: the song's length and one part.
function emptyChart(durationMs: number): Chart {
  return {
    schemaVersion: 1,
    song: {
      title: "",
      artist: "",
      durationMs,
      key: "",
      bpm: 120,
      audioFingerprint: null,
    },
    parts: ["P1"],
    lines: [],
    referencePitch: { hopMs: 10, f0Hz: [] },
  };
}

function readBytes(path: string): Uint8Array {
  try {
    return readFileSync(path);
  } catch {
    throw new Error(`Die Datei „${path}“ kann nicht gelesen werden.`);
  }
}

function importCommand(args: readonly string[]): string {
  const file = args[0];
  const duration = Number(option(args, "--duration-ms"));
  if (
    !file ||
    !Number.isInteger(duration) ||
    duration < 1 ||
    duration > 3_600_000
  ) {
    throw new Error(
      `${usage} (N: die Songlänge in Millisekunden, 1 bis 3600000).`,
    );
  }
  return `${JSON.stringify(importChartFile(file, readBytes(file), emptyChart(duration)), null, 2)}\n`;
}

function exportCommand(args: readonly string[]): string {
  const file = args[0];
  const format = option(args, "--format");
  if (!file || (format !== "lrc" && format !== "ultrastar"))
    throw new Error(`${usage}.`);
  let parsed: unknown;
  try {
    parsed = JSON.parse(new TextDecoder().decode(readBytes(file)));
  } catch (failure) {
    if (failure instanceof SyntaxError)
      throw new Error(`Die Datei „${file}“ ist kein JSON.`);
    throw failure;
  }
  const chart = validateChart(parsed);
  return format === "lrc" ? writeLrc(chart) : writeUltraStar(chart);
}

function run(args: readonly string[]): string {
  const [command, ...rest] = args;
  if (command === "import") return importCommand(rest);
  if (command === "export") return exportCommand(rest);
  throw new Error(`${usage}.`);
}

try {
  process.stdout.write(run(process.argv.slice(2)));
} catch (failure) {
  process.stderr.write(
    `${failure instanceof Error ? failure.message : String(failure)}\n`,
  );
  process.exitCode = 1;
}
