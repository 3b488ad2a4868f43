import { describe, expect, it } from "vitest";
import { spokenLine } from "../charts/chartFixture";
import { tappedWords } from "./tapTiming";

const line = spokenLine("a", 1000, 3000, "eins zwei drei vier");
const times = (taps: { downMs: number; upMs: number | null }[]) =>
  tappedWords(line, taps).map((w) => [w.text, w.startMs, w.endMs]);

describe("tapped word times", () => {
  it("ends a pressed word at the next press and a held one when the key is let go", () => {
    expect(
      times([
        { downMs: 1100, upMs: 1150 },
        { downMs: 1500, upMs: 1900 },
        { downMs: 2000, upMs: 2050 },
        { downMs: 2600, upMs: null },
      ]),
    ).toEqual([
      ["eins", 1100, 1500],
      ["zwei", 1500, 1900],
      ["drei", 2000, 2600],
      ["vier", 2600, 3000],
    ]);
  });

  it("keeps taps inside the line and spreads words nobody tapped over the rest", () => {
    expect(
      times([
        { downMs: 500, upMs: 520 },
        { downMs: 1200, upMs: null },
      ]),
    ).toEqual([
      ["eins", 1000, 1200],
      ["zwei", 1200, 1350],
      ["drei", 1350, 2175],
      ["vier", 2175, 3000],
    ]);
  });

  it("refuses a line without words or a run without taps", () => {
    expect(() => tappedWords({ ...line, words: [] }, [{ downMs: 1, upMs: null }])).toThrow(
      "Die Zeile hat keine Wörter zum Tippen.",
    );
    expect(() => tappedWords(line, [])).toThrow("Es wurde kein Wort getippt.");
  });
});
