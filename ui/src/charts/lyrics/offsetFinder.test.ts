import { describe, expect, it } from "vitest";
import { chart, line } from "../chartFixture.ts";
import { offsetQuestion, proposeOffset } from "./offsetFinder.ts";
import { pasteLyrics } from "./pasteLyrics.ts";
import { shiftChart } from "./shiftChart.ts";
import { syntheticSong } from "./syntheticSong.test-support.ts";

describe("offset finder", () => {
  const song = syntheticSong(20, new Set());
  const timed = pasteLyrics(song.chart, song.text, null).chart;

  it.each([1500, -1500, 1240])("finds a chart moved by %i ms within 50 ms", (moved) => {
    const imported = shiftChart(timed, -moved);
    const proposal = proposeOffset(imported, song.chart);
    expect(Math.abs(proposal!.shiftMs - moved)).toBeLessThanOrEqual(50);
  });

  it("offers nothing for a chart that already fits", () => {
    expect(proposeOffset(timed, song.chart)).toBeNull();
  });

  it.each([
    [1240, "Der Liedtext liegt vermutlich 1,24 s zu früh. Verschieben?"],
    [-305, "Der Liedtext liegt vermutlich 0,31 s zu spät. Verschieben?"],
  ])("asks in German for %i ms", (shift, question) => {
    expect(offsetQuestion(shift)).toBe(question);
  });
});

describe("shiftChart", () => {
  it("moves lines and words, cuts them at the song's ends and drops lines left without time", () => {
    const song = syntheticSong(3, new Set());
    const timed = pasteLyrics(song.chart, song.text, null).chart;
    const first = timed.lines[0]!;
    const shifted = shiftChart(timed, -first.endMs + 100);
    expect(shifted.lines[0]!.startMs).toBe(0);
    expect(shifted.lines[0]!.endMs).toBe(100);
    expect(shifted.lines[0]!.words.every((w) => w.endMs <= 100)).toBe(true);
    expect(shiftChart(timed, -first.endMs).lines).toHaveLength(timed.lines.length - 1);
    expect(() => shiftChart(timed, 1.5)).toThrow("Gib die Verschiebung in ganzen Millisekunden an.");
  });
});

describe("lines without word stamps", () => {
  it("lays line starts on the voice's onsets although their ends only guess", () => {
    // Eight lines every 4 s, sung for 2.6 s from their start.
    const starts = Array.from({ length: 8 }, (_, i) => 1000 + i * 4000);
    const f0Hz = Array.from({ length: 4000 }, (_, i) =>
      starts.some((s) => i * 10 >= s && i * 10 < s + 2600) ? 200 : 0,
    );
    const detected = chart(
      starts.map((s, i) => line(`d${i}`, s, s + 3000)),
      { song: { ...chart().song, durationMs: 40_000 }, referencePitch: { hopMs: 10, f0Hz } },
    );
    // LRC-like: each line runs to the next one's start, 760 ms early.
    const imported = {
      ...detected,
      lines: starts.map((s, i) => line(`i${i}`, s - 760, (starts[i + 1] ?? 34_000) - 760)),
    };
    expect(proposeOffset(imported, detected)!.shiftMs).toBe(760);
  });
});
