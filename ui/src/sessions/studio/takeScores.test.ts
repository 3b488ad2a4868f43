import { describe, expect, it } from "vitest";
import { line } from "../../charts/chartFixture";
import type { LocalTake, ServerTake, TakeScore } from "./studioTypes";
import { chosenFigures, scoreFigures, suggestedTakes, takesToAdopt } from "./takeScores";

const good: TakeScore = {
  inTunePercent: 87,
  medianCents: 4,
  timingMs: 12.4,
  peakDbfs: -6.2,
  clipping: false,
  tooQuiet: false,
  bleedDb: null,
};
const take = (id: string, lineId: string, score?: Partial<TakeScore>): LocalTake => ({
  id,
  lineId,
  durationSamples: 48_000,
  songStartSample: 0,
  latencyOffsetSamples: 0,
  ...(score ? { score: { ...good, ...score } } : {}),
});
const selected = (id: string, lineId: string): ServerTake => ({
  id,
  line_id: lineId,
  storage_path: `p/${id}.wav`,
  selected: true,
  upload_complete: true,
  attempt: 1,
});

describe("figures at a glance", () => {
  it.each([
    ["a good take", good, ["Treffsicherheit 87 %", "12 ms zu spät", "Spitze -6 dBFS"]],
    [
      "early, clipped and with the instrumental heard",
      { ...good, timingMs: -30, clipping: true, bleedDb: -23.4 },
      [
        "Treffsicherheit 87 %",
        "30 ms zu früh",
        "übersteuert",
        "Instrumental im Mikrofon (-23 dB)",
        "Spitze -6 dBFS",
      ],
    ],
    [
      "silence",
      { ...good, inTunePercent: 0, medianCents: null, timingMs: null, peakDbfs: -120, tooQuiet: true },
      ["zu leise", "keine Tonhöhe erkannt", "Spitze -120 dBFS"],
    ],
    ["on the beat", { ...good, timingMs: -2 }, ["Treffsicherheit 87 %", "genau im Takt", "Spitze -6 dBFS"]],
    ["a take from before scoring", undefined, ["Keine Werte: vor der Bewertung aufgenommen."]],
  ])("%s", (_name, score, figures) => {
    expect(scoreFigures(score)).toEqual(figures);
  });
});

describe("the suggested take of each line", () => {
  it.each([
    [
      "the most in tune wins",
      [take("a", "L", { inTunePercent: 70 }), take("b", "L", { inTunePercent: 90 })],
      "b",
    ],
    [
      "clipping costs more than a few points",
      [take("a", "L", { inTunePercent: 80 }), take("b", "L", { inTunePercent: 95, clipping: true })],
      "a",
    ],
    [
      "the instrumental in the microphone counts against",
      [take("a", "L", { inTunePercent: 85 }), take("b", "L", { inTunePercent: 90, bleedDb: -20 })],
      "a",
    ],
    [
      "far off the beat counts against",
      [
        take("a", "L", { inTunePercent: 80, timingMs: 5 }),
        take("b", "L", { inTunePercent: 90, timingMs: 250 }),
      ],
      "a",
    ],
    [
      "too quiet is never suggested",
      [take("a", "L", { inTunePercent: 10 }), take("b", "L", { inTunePercent: 99, tooQuiet: true })],
      "a",
    ],
    ["a tie keeps the earlier take", [take("a", "L", {}), take("b", "L", {})], "a"],
    ["takes without figures are not suggested", [take("a", "L")], undefined],
  ])("%s", (_name, takes, expected) => {
    expect(suggestedTakes(takes).get("L")).toBe(expected);
  });
});

describe("Vorschläge übernehmen", () => {
  const lines = [line("L1", 1000, 2000), line("L2", 3000, 4000), line("L3", 5000, 6000)];
  const takes = [
    take("a", "L1", { inTunePercent: 60 }),
    take("b", "L1", { inTunePercent: 95 }),
    take("c", "L2", { inTunePercent: 90 }),
    take("d", "L3", { inTunePercent: 40 }),
  ];

  it("adopts the suggestion of every line without a pick, and never replaces a singer's pick", () => {
    // L1 was picked by the singer (the weaker take a): it stays; L2 and L3 get their suggestions.
    expect(takesToAdopt(lines, takes, [selected("a", "L1")]).map((t) => t.id)).toEqual(["c", "d"]);
    expect(takesToAdopt(lines, takes, []).map((t) => t.id)).toEqual(["b", "c", "d"]);
    expect(
      takesToAdopt(
        lines,
        takes,
        ["a", "c", "d"].map((id, i) => selected(id, `L${i + 1}`)),
      ),
    ).toEqual([]);
  });

  it("the hand-in summary shows each line's chosen take's figures", () => {
    const rows = chosenFigures(lines, takes, [selected("c", "L2"), selected("elsewhere", "L3")]);
    expect(rows.map((row) => row.text)).toEqual([
      "Noch kein Take ausgewählt.",
      "Treffsicherheit 90 % · 12 ms zu spät · Spitze -6 dBFS",
      "Auf einem anderen Rechner aufgenommen; keine Werte hier.",
    ]);
  });
});
