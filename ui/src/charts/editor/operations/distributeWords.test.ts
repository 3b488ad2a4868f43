// @vitest-environment node
import { describe, expect, it } from "vitest";
import { distributeWords } from "./distributeWords.ts";
import { lineTypeForSingers } from "./lineTypeForSingers.ts";

const spans = (text: string, start: number, end: number) =>
  distributeWords(text, start, end).map((w) => `${w.text}@${w.startMs}-${w.endMs}`);

describe("distributeWords", () => {
  it.each<[string, number, number, string[]]>([
    ["eins zwei drei", 0, 10, ["eins@0-3", "zwei@3-6", "drei@6-10"]],
    ["eins zwei drei", 100, 103, ["eins@100-101", "zwei@101-102", "drei@102-103"]],
    ["  eins \t zwei\n", 0, 5, ["eins@0-2", "zwei@2-5"]],
    ["eins\u3000zwei\u0085drei\u00a0vier", 0, 4, ["eins@0-1", "zwei@1-2", "drei@2-3", "vier@3-4"]],
    ["", 0, 10, []],
    [" \t\u2003 ", 0, 10, []],
    ["", 5, 5, []],
  ])("%j over %i–%i", (text, start, end, expected) => {
    expect(spans(text, start, end)).toEqual(expected);
  });

  it("refuses a span shorter than 1 ms per word", () => {
    expect(() => distributeWords("eins zwei drei", 0, 2)).toThrow("Die Zeile ist zu kurz für diesen Text.");
  });
});

describe("lineTypeForSingers", () => {
  it.each([
    [["P1"], "solo"],
    [["P2", "P1"], "duet"],
    [["P1", "P2", "P3"], "group"],
    [["P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"], "group"],
    [[], "group"],
  ])("%j → %s", (singers, type) => {
    expect(lineTypeForSingers(singers)).toBe(type);
  });
});
