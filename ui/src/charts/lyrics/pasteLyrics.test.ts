import { describe, expect, it } from "vitest";
import { chart, line } from "../chartFixture.ts";
import { validateChart } from "../validateChart.ts";
import { alignLines } from "./alignLines.ts";
import { pasteLyrics } from "./pasteLyrics.ts";
import { syntheticSong } from "./syntheticSong.test-support.ts";

describe("alignLines", () => {
  const phrase = (startMs: number, endMs: number) => ({ startMs, endMs, singingMs: endMs - startMs });

  it.each([
    [
      "one to one",
      [4, 8, 4],
      [phrase(0, 1000), phrase(2000, 4000), phrase(5000, 6000)],
      [
        [0, 1],
        [1, 1],
        [2, 1],
      ],
    ],
    [
      "a long phrase split",
      [4, 4, 4],
      [phrase(0, 2000), phrase(3000, 4000)],
      [
        [0, 1],
        [0, 1],
        [1, 1],
      ],
    ],
    [
      "two short phrases merged",
      [8, 4],
      [phrase(0, 1000), phrase(1100, 2000), phrase(3000, 4000)],
      [
        [0, 2],
        [2, 1],
      ],
    ],
  ])("%s", (_name, syllables, phrases, expected) => {
    expect(alignLines(syllables, phrases).map((a) => [a.phrase, a.phrases])).toEqual(expected);
  });

  it("skips a phrase that no text line fits", () => {
    const aligned = alignLines([4, 4], [phrase(0, 1000), phrase(1500, 1600), phrase(3000, 4000)]);
    expect(aligned.map((a) => a.phrase)).toEqual([0, 2]);
  });
});

describe("pasteLyrics", () => {
  it("lays 30 text lines over 27 detected phrases, words near the sung syllables", () => {
    const song = syntheticSong(30, new Set([4, 13, 22]));
    expect(song.chart.lines).toHaveLength(27);
    const result = pasteLyrics(song.chart, song.text, null);
    expect(result.summary).toBe("30 Zeilen eingefügt, 3 Zeilen neu angelegt.");
    const lines = result.chart.lines;
    expect(lines.map((l) => l.text)).toEqual(song.text.split("\n"));
    const onsets = song.wordOnsets.flat();
    const placed = lines.flatMap((l) => l.words.map((w) => w.startMs));
    const near = placed.filter((at, i) => Math.abs(at - onsets[i]!) <= 150).length;
    expect(near / onsets.length).toBeGreaterThanOrEqual(0.8);
  });

  it("keeps detected ids and singers, takes blank lines as verse breaks and validates", () => {
    const base = chart([line("a", 1000, 3000, { singers: ["P2"] }), line("b", 4000, 6000)]);
    const result = pasteLyrics(base, "Erste Zeile hier\n\n  zweite   Zeile  \n", null);
    expect(result.chart.lines.map((l) => [l.id, l.text, l.singers])).toEqual([
      ["a", "Erste Zeile hier", ["P2"]],
      ["b", "zweite Zeile", ["P1"]],
    ]);
    expect(result.summary).toBe("2 Zeilen eingefügt, 0 Zeilen neu angelegt.");
    expect(() => validateChart(result.chart)).not.toThrow();
  });

  it("spreads the text over the song when nothing was detected", () => {
    const empty = chart([], { referencePitch: { hopMs: 10, f0Hz: [] } });
    const result = pasteLyrics(empty, "eins zwei\ndrei", null);
    expect(result.summary).toBe("2 Zeilen eingefügt, 2 Zeilen neu angelegt.");
    expect(result.chart.lines.at(-1)!.endMs).toBe(10000);
  });

  it("refuses an empty text", () => {
    expect(() => pasteLyrics(chart(), " \n\n", null)).toThrow("Füge zuerst den Liedtext ein");
  });
});
