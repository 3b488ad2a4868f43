// @vitest-environment node
import { describe, expect, it } from "vitest";
import { chart, line, word } from "../../chartFixture.ts";
import { replaceLine } from "./replaceLine.ts";
import { retimeLine } from "./retimeLine.ts";

const withWords = (start: number, end: number, ...words: [number, number][]) =>
  line("a", start, end, { words: words.map(([s, e], i) => word(`w${i}`, s, e)) });
const times = (l: ReturnType<typeof line>) => [
  l.startMs,
  l.endMs,
  ...l.words.map((w) => [w.startMs, w.endMs]),
];

describe("retimeLine", () => {
  it.each<[string, ReturnType<typeof line>, number, number, unknown[]]>([
    [
      "shrinks and moves",
      withWords(1000, 2000, [1000, 1500], [1500, 2000]),
      0,
      500,
      [0, 500, [0, 250], [250, 500]],
    ],
    ["stretches", withWords(0, 100, [0, 50], [50, 100]), 0, 1000, [0, 1000, [0, 500], [500, 1000]]],
    ["rounds halves upward", withWords(0, 4, [1, 3]), 0, 2, [0, 2, [1, 2]]],
    [
      "keeps every word 1 ms long",
      withWords(0, 1000, [0, 10], [10, 20], [20, 1000]),
      0,
      3,
      [0, 3, [0, 1], [0, 1], [0, 3]],
    ],
    [
      "keeps overlapping words inside",
      withWords(0, 10, [0, 10], [5, 10]),
      50,
      52,
      [50, 52, [50, 52], [51, 52]],
    ],
    ["moves a line without words to 1 ms", withWords(0, 10), 7, 8, [7, 8]],
  ])("%s", (_name, original, start, end, expected) => {
    expect(times(retimeLine(original, start, end))).toEqual(expected);
  });

  it("returns an equal line for the same span, keeping its other members", () => {
    const original = line("a", 1000, 1999, {
      text: "eins zwei drei",
      words: [word("eins", 1000, 1333), word("zwei", 1333, 1666), word("drei", 1700, 1999)],
      singers: ["P1", "P2"],
      type: "group",
    });
    expect(retimeLine(original, 1000, 1999)).toEqual(original);
  });

  it.each<[number, number, number]>([
    [2, 1000, 1001],
    [0, 500, 500],
    [0, 500, 400],
    [3, 0, 2],
  ])("refuses a line of %i words to %i–%i", (count, start, end) => {
    const words = Array.from({ length: count }, (_, i): [number, number] => [1000 + i * 100, 1100 + i * 100]);
    expect(() => retimeLine(withWords(1000, 2000, ...words), start, end)).toThrow(
      "Start muss vor Ende liegen.",
    );
  });

  it("lets validation refuse a start that is not a number", () => {
    const c = chart([withWords(1000, 2000, [1000, 2000])]);
    expect(() => replaceLine(c, "a", retimeLine(c.lines[0]!, Number.NaN, 2000))).toThrow(
      /^Ungültiges Chart: data\/lines\/0\/startMs muss eine ganze Zahl sein/,
    );
  });

  it("lets validation refuse an end after the song", () => {
    const c = chart([withWords(1000, 2000, [1000, 2000])]);
    expect(() => replaceLine(c, "a", retimeLine(c.lines[0]!, 9000, 10001))).toThrow("Ungültiges Timing: a");
  });
});
