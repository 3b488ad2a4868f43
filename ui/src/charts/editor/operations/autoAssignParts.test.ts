// @vitest-environment node
import { describe, expect, it } from "vitest";
import { chart, line } from "../../chartFixture.ts";
import { autoAssignParts, normalisedLineText } from "./autoAssignParts.ts";

const texts = (...lines: string[]) =>
  chart(lines.map((text, i) => line(`l${i}`, i * 1000, i * 1000 + 500, { text })));
const casting = (c: ReturnType<typeof chart>) => c.lines.map((l) => `${l.singers.join("+")} ${l.type}`);

describe("autoAssignParts", () => {
  it("gives repeated lines to all parts without advancing the rotation", () => {
    const result = autoAssignParts(texts("Oh, Baby!", "oh baby", "Erste Strophe", "Zweite Strophe"), 3);
    expect(result.parts).toEqual(["P1", "P2", "P3"]);
    expect(casting(result)).toEqual(["P1+P2+P3 group", "P1+P2+P3 group", "P1 solo", "P2 solo"]);
  });

  it("marks a chorus of two parts as a duet and rotates through the parts", () => {
    const result = autoAssignParts(texts("a", "Refrain", "b", "c", "refrain", "d", ""), 2);
    expect(casting(result)).toEqual([
      "P1 solo",
      "P1+P2 duet",
      "P2 solo",
      "P1 solo",
      "P1+P2 duet",
      "P2 solo",
      "P1 solo",
    ]);
  });

  it("rotates empty and punctuation-only lines instead of treating them as a chorus", () => {
    expect(casting(autoAssignParts(texts("", "...", "!!", ""), 4))).toEqual([
      "P1 solo",
      "P2 solo",
      "P3 solo",
      "P4 solo",
    ]);
  });

  it.each<[string, string]>([
    ["Ｈｅｌｌｏ,  WORLD!", "hello world"],
    ["ﬁne — 1-2-3", "fine 1 2 3"],
    ["ПРИВЕТ, мир…", "привет мир"],
    ["Straße", "straße"],
    ["  ¿Qué?  ", "qué"],
    ["x²", "x2"],
  ])("normalises %j to %j", (text, expected) => {
    expect(normalisedLineText(text)).toBe(expected);
  });

  it.each([1, 9, 2.5, 0, -3, Number.NaN, Infinity])("refuses %d parts", (n) => {
    expect(() => autoAssignParts(texts("a"), n)).toThrow("Wähle 2 bis 8 Parts.");
  });

  it("casts for eight parts, replacing the chart's parts", () => {
    const result = autoAssignParts(texts("la", "la", "x"), 8);
    expect(result.parts).toHaveLength(8);
    expect(result.lines[0]!.singers).toEqual(result.parts);
    expect(result.lines[2]!.singers).toEqual(["P1"]);
  });
});
