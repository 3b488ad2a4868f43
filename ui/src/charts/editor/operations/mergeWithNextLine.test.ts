// @vitest-environment node
import { describe, expect, it } from "vitest";
import { chart, line, spokenLine } from "../../chartFixture.ts";
import { mergeWithNextLine } from "./mergeWithNextLine.ts";

const three = ["P1", "P2", "P3"];

describe("mergeWithNextLine", () => {
  it("joins text, words and singers into the first line's place", () => {
    const c = chart(
      [
        line("x", 0, 500),
        { ...spokenLine("a", 1000, 2000, "eins zwei"), singers: ["P2"] },
        { ...spokenLine("b", 2000, 3000, "drei"), singers: ["P1", "P3"], type: "duet" },
        line("z", 3500, 4000),
      ],
      { parts: three },
    );
    const merged = mergeWithNextLine(c, "a");
    expect(merged.lines.map((l) => l.id)).toEqual(["x", "a", "z"]);
    expect(merged.lines[1]).toEqual({
      id: "a",
      startMs: 1000,
      endMs: 3000,
      text: "eins zwei drei",
      words: [...c.lines[1]!.words, ...c.lines[2]!.words],
      singers: ["P2", "P1", "P3"],
      type: "group",
    });
  });

  it("keeps a shared singer once", () => {
    const c = chart([line("a", 0, 1000), { ...line("b", 1000, 2000), singers: ["P2", "P1"], type: "duet" }]);
    expect(mergeWithNextLine(c, "a").lines[0]).toMatchObject({
      singers: ["P1", "P2"],
      type: "duet",
      text: " ",
    });
  });

  it.each<[string, string, string]>([
    ["the last line", "b", "Es gibt keine folgende Zeile."],
    ["a missing line", "q", "Es gibt keine folgende Zeile."],
    ["a line overlapping the next", "a", "Überlappende Zeilen bitte zuerst zeitlich trennen."],
  ])("refuses %s", (_case, id, message) => {
    const c = chart([line("a", 0, 1001), line("b", 1000, 2000)]);
    expect(() => mergeWithNextLine(c, id)).toThrow(message);
  });

  it("lets validation refuse a merged text over 2000 characters", () => {
    const c = chart([
      line("a", 0, 1000, { text: "a".repeat(1000) }),
      line("b", 1000, 2000, { text: "b".repeat(1000) }),
    ]);
    expect(() => mergeWithNextLine(c, "a")).toThrow(/^Ungültiges Chart: data\/lines\/0\/text /);
  });
});
