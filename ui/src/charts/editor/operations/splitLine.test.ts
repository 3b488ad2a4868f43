// @vitest-environment node
import { describe, expect, it } from "vitest";
import { chart, line, spokenLine, word } from "../../chartFixture.ts";
import { splitLine } from "./splitLine.ts";

const summary = (c: ReturnType<typeof chart>) =>
  c.lines.map((l) => `${l.text}@${l.startMs}-${l.endMs}[${l.words.map((w) => `${w.startMs}-${w.endMs}`)}]`);

describe("splitLine", () => {
  it("puts the extra word of an odd count into the second line, cut midway between the halves", () => {
    const original = line("a", 1000, 4000, {
      text: "eins zwei drei",
      words: [word("eins", 1000, 1500), word("zwei", 2000, 3000), word("drei", 3000, 4000)],
      singers: ["P1", "P2"],
      type: "duet",
    });
    const result = splitLine(chart([original, line("z", 5000, 6000)]), "a");
    expect(summary(result)).toEqual([
      "eins@1000-1750[1000-1500]",
      "zwei drei@1750-4000[2000-3000,3000-4000]",
      "@5000-6000[]",
    ]);
    const [first, second] = result.lines;
    expect(first!.id).toBe("a");
    expect(second!.id).toMatch(/^l_[0-9a-f]{32}$/);
    expect([second!.singers, second!.type]).toEqual([["P1", "P2"], "duet"]);
  });

  it("rounds a cut on a half millisecond upward", () => {
    const original = line("a", 0, 10, { text: "a b", words: [word("a", 0, 3), word("b", 4, 10)] });
    expect(summary(splitLine(chart([original]), "a"))).toEqual(["a@0-4[0-3]", "b@4-10[4-10]"]);
  });

  it.each([
    ["no longer spell the text", [word("alt", 0, 500), word("neu", 500, 1000)], "eins   zwei\tdrei vier"],
    ["overlap", [word("eins", 0, 600), word("zwei", 500, 1000)], "eins zwei"],
  ])("spreads the text evenly first when the words %s", (_case, words, text) => {
    const result = splitLine(chart([line("a", 0, 1000, { text, words })]), "a");
    const count = text.split(/\s+/).length;
    expect(result.lines.flatMap((l) => l.words.map((w) => [w.text, w.startMs, w.endMs]))).toEqual(
      text
        .split(/\s+/)
        .map((t, i) => [t, Math.floor((i * 1000) / count), Math.floor(((i + 1) * 1000) / count)]),
    );
  });

  it.each<[string, ReturnType<typeof line>[], string]>([
    ["a missing line", [line("b", 0, 1000)], "Zeile fehlt."],
    ["one word", [spokenLine("a", 0, 1000, "eins")], "Zum Teilen braucht die Zeile mindestens zwei Wörter."],
    ["no text and no words", [line("a", 0, 1000)], "Zum Teilen braucht die Zeile mindestens zwei Wörter."],
    [
      "a text too long for the line",
      [line("a", 0, 2, { text: "a b c" })],
      "Die Zeile ist zu kurz für diesen Text.",
    ],
    [
      "a cut after the next line's start",
      [spokenLine("a", 0, 1000, "eins zwei"), line("b", 100, 200)],
      "Ungültiges Timing: b",
    ],
  ])("refuses %s", (_case, lines, message) => {
    expect(() => splitLine(chart(lines), "a")).toThrow(message);
  });
});
