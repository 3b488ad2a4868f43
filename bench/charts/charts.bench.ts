// Chart validation and editing at the sizes the format allows. Prints figures, never fails on
// time: validateChart beside JSON.parse of the same text, and the editor's per-edit and per-undo
// work beside validateChart alone on the same chart.
import { availableParallelism, loadavg } from "node:os";
import type { Chart, Line } from "../../ui/src/charts/chartTypes.ts";
import { validateChart } from "../../ui/src/charts/validateChart.ts";
import { addLine } from "../../ui/src/charts/editor/operations/addLine.ts";
import { autoAssignParts } from "../../ui/src/charts/editor/operations/autoAssignParts.ts";
import { distributeWords } from "../../ui/src/charts/editor/operations/distributeWords.ts";
import {
  applyEdit,
  historyLimit,
  undoEdit,
  type EditState,
} from "../../ui/src/charts/editor/operations/editHistory.ts";
import { mergeWithNextLine } from "../../ui/src/charts/editor/operations/mergeWithNextLine.ts";
import { newLineId } from "../../ui/src/charts/editor/operations/newLineId.ts";
import { removeLine } from "../../ui/src/charts/editor/operations/removeLine.ts";
import { replaceLine } from "../../ui/src/charts/editor/operations/replaceLine.ts";
import { retimeLine } from "../../ui/src/charts/editor/operations/retimeLine.ts";
import { splitLine } from "../../ui/src/charts/editor/operations/splitLine.ts";

// Lines every 300 ms, 500 ms long (so neighbours overlap), words tiling each line.
function bigChart(
  lineCount: number,
  wordsPerLine: number,
  pitchValues: number,
): Chart {
  const text = Array.from({ length: wordsPerLine }, (_, i) =>
    i % 2 ? "la" : "du",
  ).join(" ");
  const lines: Line[] = Array.from({ length: lineCount }, (_, i) => ({
    id: `line-${i}`,
    startMs: i * 300,
    endMs: i * 300 + 500,
    text,
    words: distributeWords(text, i * 300, i * 300 + 500),
    singers: i % 7 === 0 ? ["P1", "P2"] : [`P${(i % 4) + 1}`],
    type: i % 7 === 0 ? "duet" : "solo",
  }));
  return {
    schemaVersion: 1,
    song: {
      title: "Langes Lied",
      artist: "Band",
      durationMs: 3600000,
      key: "C",
      bpm: 120,
      audioFingerprint: null,
    },
    parts: ["P1", "P2", "P3", "P4"],
    lines,
    referencePitch: {
      hopMs: 1,
      f0Hz: Array.from({ length: pitchValues }, (_, i) => 100 + (i % 300)),
    },
  };
}

// run.sh starts Node with --expose-gc: a collection between runs keeps one run's garbage out of
// the next run's time.
const collectGarbage = (globalThis as { gc?: () => void }).gc ?? (() => {});

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

function timed(runs: number, work: () => unknown): number {
  const times: number[] = [];
  work(); // warm-up: compiled code and caches, as an editor that has run a while
  for (let i = 0; i < runs; i++) {
    collectGarbage();
    const start = performance.now();
    work();
    times.push(performance.now() - start);
  }
  return median(times);
}

const ms = (value: number) => `${value.toFixed(value < 10 ? 2 : 0)} ms`;
const ratio = (value: number, reference: number) =>
  `${(value / reference).toFixed(2)}×`;

function validationAtTheLimit(): void {
  console.log(
    "validateChart at the format's limit: 10 000 lines × 500 words, 3 600 000 pitch values",
  );
  const text = JSON.stringify(bigChart(10000, 500, 3600000));
  console.log(`  chart text ${(text.length / 1e6).toFixed(0)} MB`);
  let parsed: unknown;
  const parse = timed(3, () => (parsed = JSON.parse(text)));
  const validate = timed(3, () => validateChart(parsed));
  console.log(`  JSON.parse     ${ms(parse)}  (reference)`);
  console.log(
    `  validateChart  ${ms(validate)}  ${ratio(validate, parse)} of JSON.parse`,
  );
}

interface Edit {
  name: string;
  run: (chart: Chart) => Chart;
}

function edits(chart: Chart): Edit[] {
  const middle = chart.lines[Math.floor(chart.lines.length / 2)]!;
  // Edits that add a line start from one line less, so that a chart at the limit stays valid.
  const roomForOne =
    chart.lines.length < 10000 ? chart : removeLine(chart, chart.lines[0]!.id);
  // A merge needs a pair that does not overlap: the last line after its neighbour is moved away.
  const last = chart.lines.at(-1)!;
  return [
    {
      name: "retime (waveform drag)",
      run: (c) =>
        replaceLine(
          c,
          middle.id,
          retimeLine(middle, middle.startMs + 10, middle.endMs + 10),
        ),
    },
    {
      name: "text edit",
      run: (c) =>
        replaceLine(c, middle.id, {
          ...middle,
          text: "neu",
          words: distributeWords("neu", middle.startMs, middle.endMs),
        }),
    },
    {
      name: "title (plain field)",
      run: (c) => ({ ...c, song: { ...c.song, title: "Neu" } }),
    },
    { name: "splitLine", run: () => splitLine(roomForOne, last.id) },
    {
      name: "mergeWithNextLine",
      run: (c) =>
        mergeWithNextLine(
          replaceLine(
            c,
            last.id,
            retimeLine(last, last.startMs + 200, last.endMs + 200),
          ),
          chart.lines.at(-2)!.id,
        ),
    },
    { name: "autoAssignParts (4)", run: (c) => autoAssignParts(c, 4) },
    { name: "addLine", run: () => addLine(roomForOne, newLineId()) },
    { name: "removeLine", run: (c) => removeLine(c, middle.id) },
  ];
}

function refusalOf(work: () => unknown): string | null {
  try {
    work();
    return null;
  } catch (error) {
    return (error as Error).message.slice(0, 60);
  }
}

function editingAt(lineCount: number, wordsPerLine: number): void {
  console.log(
    `\nediting a chart of ${lineCount} lines × ${wordsPerLine} words (full history of ${historyLimit})`,
  );
  const chart = validateChart(bigChart(lineCount, wordsPerLine, 36000));
  const runs = lineCount * wordsPerLine > 100000 ? 5 : 41;
  const validate = timed(runs, () => validateChart(chart));
  console.log(`  validateChart alone        ${ms(validate)}  (reference)`);
  let state: EditState = {
    chart,
    history: Array.from({ length: historyLimit }, () => chart),
  };
  for (const edit of edits(chart)) {
    const refusal = refusalOf(() => edit.run(chart));
    if (refusal) {
      const perRefusal = timed(runs, () =>
        refusalOf(() => applyEdit(state, edit.run)),
      );
      console.log(
        `  edit: ${edit.name.padEnd(22)}${ms(perRefusal).padStart(10)}  ${ratio(perRefusal, validate)}  refused: ${refusal}`,
      );
      continue;
    }
    const perEdit = timed(runs, () => applyEdit(state, edit.run));
    console.log(
      `  edit: ${edit.name.padEnd(22)}${ms(perEdit).padStart(10)}  ${ratio(perEdit, validate)}`,
    );
  }
  state = applyEdit(state, edits(chart)[0]!.run);
  const savedText = JSON.stringify(chart);
  const undo = timed(runs, () => undoEdit(state));
  const undoWithCheck = timed(
    runs,
    () => JSON.stringify(undoEdit(state).chart) !== savedText,
  );
  console.log(
    `  undo                       ${ms(undo)}  ${ratio(undo, validate)}`,
  );
  console.log(
    `  undo + unsaved check       ${ms(undoWithCheck)}  ${ratio(undoWithCheck, validate)}  (JSON text against the saved text)`,
  );
}

const load = loadavg().map((value) => value.toFixed(1));
console.log(
  `load average ${load.join(", ")} on ${availableParallelism()} cores: figures move with it`,
);
validationAtTheLimit();
editingAt(2000, 8);
editingAt(10000, 8);
editingAt(2000, 500);
