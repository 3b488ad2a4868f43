// @vitest-environment node
// Every operation on random valid charts: a chart that validateChart accepts, or one of the
// operation's own refusals, with the input untouched. Where the input rules out a refusal, the
// operation must succeed.
import { describe, expect, it } from "vitest";
import type { Chart, Line } from "../../chartTypes.ts";
import { validateChart } from "../../validateChart.ts";
import { addLine, songTooShort } from "./addLine.ts";
import { autoAssignParts, partsOutOfRange } from "./autoAssignParts.ts";
import { distributeWords, lineTooShort } from "./distributeWords.ts";
import { lineMissing } from "./lineOrder.ts";
import { linesOverlap, mergeWithNextLine, noNextLine } from "./mergeWithNextLine.ts";
import { newLineId } from "./newLineId.ts";
import { between, pick, randomChart, seededRandom, type Random } from "./randomChart.ts";
import { removeLine } from "./removeLine.ts";
import { replaceLine } from "./replaceLine.ts";
import { retimeLine, startAfterEnd } from "./retimeLine.ts";
import { splitLine, tooFewWords } from "./splitLine.ts";

interface Trial {
  name: string;
  run: () => Chart;
  refusals: readonly string[]; // whole sentences, or prefixes ending in ": "
}

const schema = "Ungültiges Chart: ";
const timing = "Ungültiges Timing: ";

function someLineId(random: Random, chart: Chart): string {
  return chart.lines.length > 0 && random() < 0.9 ? pick(random, chart.lines).id : "fehlt";
}

function retimeTrial(random: Random, chart: Chart, line: Line): Trial {
  const { durationMs } = chart.song;
  const start = between(random, 0, durationMs - 1);
  const end = between(random, start + 1, durationMs);
  const run = (s: number, e: number) => () => replaceLine(chart, line.id, retimeLine(line, s, e));
  const name = "retimeLine";
  const odd = pick(random, ["short", "late", "nan", "fits"]);
  if (odd === "short")
    return {
      name,
      run: run(start, start + between(random, -2, line.words.length - 1)),
      refusals: [startAfterEnd],
    };
  if (odd === "late") return { name, run: run(start, durationMs + 1), refusals: [timing] };
  if (odd === "nan") return { name, run: run(Number.NaN, end), refusals: [schema] };
  return {
    name,
    run: run(start, end),
    refusals: end - start < Math.max(1, line.words.length) ? [startAfterEnd] : [],
  };
}

function trials(random: Random, chart: Chart): Trial[] {
  const id = someLineId(random, chart);
  const line = chart.lines.find((l) => l.id === id);
  const missing = line ? [] : [lineMissing];
  const n = pick(random, [1, 2, 3, 5, 8, 9, 2.5]);
  const text = pick(random, ["eins zwei drei", "", "a".repeat(2001), "x ".repeat(between(random, 1, 40))]);
  const takenId = chart.lines.length > 0 && random() < 0.2;
  return [
    ...(line ? [retimeTrial(random, chart, line)] : []),
    {
      name: "splitLine",
      run: () => splitLine(chart, id),
      refusals: [...missing, tooFewWords, lineTooShort, timing],
    },
    {
      name: "mergeWithNextLine",
      run: () => mergeWithNextLine(chart, id),
      refusals: [noNextLine, linesOverlap, schema],
    },
    {
      name: "autoAssignParts",
      run: () => autoAssignParts(chart, n),
      refusals: Number.isInteger(n) && n >= 2 && n <= 8 ? [] : [partsOutOfRange],
    },
    {
      name: "addLine",
      run: () => addLine(chart, takenId ? chart.lines[0]!.id : newLineId()),
      refusals: [
        ...(chart.song.durationMs < 1000 ? [songTooShort] : []),
        ...(takenId ? ["Doppelte Zeilen-ID: "] : []),
      ],
    },
    { name: "removeLine", run: () => removeLine(chart, id), refusals: missing },
    {
      name: "text edit",
      run: () => {
        const l = line ?? {
          id,
          startMs: 0,
          endMs: 10000,
          text: "",
          words: [],
          singers: ["P1"],
          type: "solo",
        };
        return replaceLine(chart, id, { ...l, text, words: distributeWords(text, l.startMs, l.endMs) });
      },
      refusals: [...missing, lineTooShort, schema],
    },
  ];
}

function deepFreeze<T>(value: T): T {
  if (value && typeof value === "object") {
    for (const member of Object.values(value)) deepFreeze(member);
    Object.freeze(value);
  }
  return value;
}

function outcome(trial: Trial): string {
  try {
    validateChart(trial.run());
    return "valid";
  } catch (error) {
    const message = (error as Error).message;
    const expected = trial.refusals.some((r) => message === r || (r.endsWith(": ") && message.startsWith(r)));
    return expected ? "refused" : `unexpected: ${message}`;
  }
}

describe("editing operations on random valid charts", () => {
  it("give a valid chart or their own refusal, and never change their input", () => {
    const seen = new Set<string>();
    for (let seed = 1; seed <= 400; seed++) {
      const random = seededRandom(seed);
      const chart = deepFreeze(validateChart(randomChart(random)));
      const before = JSON.stringify(chart);
      for (const trial of trials(random, chart)) {
        const result = outcome(trial);
        seen.add(`${trial.name}: ${result}`);
        expect(result, `seed ${seed}, ${trial.name}`).not.toMatch(/^unexpected/);
      }
      expect(JSON.stringify(chart)).toBe(before);
    }
    // The generator reaches both outcomes of every operation.
    const names = [
      "retimeLine",
      "splitLine",
      "mergeWithNextLine",
      "autoAssignParts",
      "addLine",
      "removeLine",
      "text edit",
    ];
    for (const name of names)
      expect([...seen]).toEqual(expect.arrayContaining([`${name}: valid`, `${name}: refused`]));
  });
});
