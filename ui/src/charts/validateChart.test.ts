// @vitest-environment node
import { describe, expect, it } from "vitest";
import { chart, line, word } from "./chartFixture.ts";
import { validateChart } from "./validateChart.ts";

// Each case changes a copy of a valid two-line chart as JSON would arrive (any shape at all).
type Loose = Record<string, any>;
const base = () =>
  structuredClone(
    chart([
      line("a", 0, 2000, { text: "eins zwei", words: [word("eins", 0, 1000), word("zwei", 1000, 2000)] }),
      line("b", 1500, 4000, { singers: ["P1", "P2"], type: "duet" }),
    ]),
  ) as Loose;

function outcome(change: (c: Loose) => void): string {
  const value = base();
  change(value);
  try {
    expect(validateChart(value)).toBe(value);
    return "valid";
  } catch (error) {
    return (error as Error).message;
  }
}

describe("validateChart", () => {
  it.each<[string, (c: Loose) => void, string]>([
    ["no lines", (c) => (c.lines = []), "valid"],
    ["a line without words and with empty text", (c) => (c.lines[0].words = []), "valid"],
    ["a line ending exactly at the song's end", (c) => (c.lines[1].endMs = 10000), "valid"],
    ["two lines with the same start", (c) => (c.lines[1].startMs = 0), "valid"],
    ["two words with the same start", (c) => (c.lines[0].words[1].startMs = 0), "valid"],
    ["overlapping words", (c) => (c.lines[0].words[0].endMs = 1500), "valid"],
    ["two singers marked as a group", (c) => (c.lines[1].type = "group"), "valid"],
    ["a fingerprint text", (c) => (c.song.audioFingerprint = "ab".repeat(2048)), "valid"],
    ["200 characters outside the basic plane", (c) => (c.song.title = "🎤".repeat(200)), "valid"],
    ["schemaVersion written as 1.0", (c) => (c.schemaVersion = 1.0), "valid"],
    ["a line one millisecond past the end", (c) => (c.lines[1].endMs = 10001), "Ungültiges Timing: b"],
    ["a line starting at its end", (c) => (c.lines[0].startMs = 2000), "Ungültiges Timing: a"],
    [
      "a line starting before the line above",
      (c) => {
        c.lines[0].words = [];
        c.lines[0].startMs = 1600;
      },
      "Ungültiges Timing: b",
    ],
    ["a singer outside the parts", (c) => (c.lines[1].singers = ["P1", "P3"]), "Unbekannter Part: b"],
    [
      "a word before the previous word",
      (c) => {
        c.lines[0].words[1].startMs = 0;
        c.lines[0].words[0].startMs = 10;
      },
      "Ungültiges Wort-Timing: a",
    ],
    [
      "a word before the line",
      (c) => (c.lines[1].words = [{ text: "x", startMs: 1499, endMs: 1600 }]),
      "Ungültiges Wort-Timing: b",
    ],
    ["a word ending at its start", (c) => (c.lines[0].words[1].endMs = 1000), "Ungültiges Wort-Timing: a"],
    ["a word after the line", (c) => (c.lines[0].words[1].endMs = 2001), "Ungültiges Wort-Timing: a"],
    [
      "a duplicate id with a timing fault",
      (c) => {
        c.lines[1].id = "a";
        c.lines[1].endMs = 20000;
      },
      "Doppelte Zeilen-ID: a",
    ],
    [
      "a schema fault beside a timing fault",
      (c) => {
        c.lines[0].endMs = 20000;
        c.lines[1].text = 5;
      },
      "Ungültiges Chart: data/lines/1/text muss ein Text sein",
    ],
  ])("%s → %s", (_name, change, expected) => {
    expect(outcome(change)).toBe(expected);
  });

  it.each<[string, (c: Loose) => void, string]>([
    [
      "duet with three singers",
      (c) => {
        c.parts = ["P1", "P2", "P3"];
        c.lines[1].singers = ["P1", "P2", "P3"];
      },
      "/lines/1/singers",
    ],
    ["solo with two singers", (c) => (c.lines[1].type = "solo"), "/lines/1/singers"],
    ["group with one singer", (c) => (c.lines[0].type = "group"), "/lines/0/singers"],
    ["a fractional start", (c) => (c.lines[0].startMs = 12.5), "/lines/0/startMs"],
    ["an extra member of the chart", (c) => (c.extra = 1), "data hat ein Feld, das nicht vorgesehen ist"],
    ["an extra member of the song", (c) => (c.song.genre = "Pop"), "/song"],
    ["an extra member of a line", (c) => (c.lines[0].color = "red"), "/lines/0"],
    ["an extra member of a word", (c) => (c.lines[0].words[0].pitch = 1), "/lines/0/words/0"],
    ["an extra member of the pitch", (c) => (c.referencePitch.unit = "Hz"), "/referencePitch"],
    ["no fingerprint member", (c) => delete c.song.audioFingerprint, "audioFingerprint"],
    ["201 characters outside the basic plane", (c) => (c.song.title = "🎤".repeat(201)), "/song/title"],
    ["a repeated part", (c) => (c.parts = ["P1", "P1"]), "/parts"],
    ["a part P9", (c) => (c.parts = ["P1", "P9"]), "/parts/1"],
    ["no parts", (c) => (c.parts = []), "/parts"],
    ["a repeated singer", (c) => (c.lines[1].singers = ["P2", "P2"]), "/lines/1/singers"],
    ["an id with a dot", (c) => (c.lines[0].id = "a.b"), "/lines/0/id"],
    ["an unknown type", (c) => (c.lines[0].type = "choir"), "/lines/0/type"],
    ["a song of length 0", (c) => (c.song.durationMs = 0), "/song/durationMs"],
    ["a tempo of 401", (c) => (c.song.bpm = 401), "/song/bpm"],
    ["a pitch value of 20001", (c) => (c.referencePitch.f0Hz[1] = 20001), "/referencePitch/f0Hz/1"],
    ["version 2", (c) => (c.schemaVersion = 2), "/schemaVersion"],
  ])("refuses %s by the schema", (_name, change, pointer) => {
    const message = outcome(change);
    expect(message).toMatch(/^Ungültiges Chart: data/);
    expect(message).toContain(pointer);
  });

  it.each([null, [], "chart", 1])("refuses %j as a whole", (value) => {
    expect(() => validateChart(value)).toThrow(/^Ungültiges Chart: data muss ein Objekt sein$/);
  });

  it("summarises every violation, each as data, pointer and description", () => {
    const message = outcome((c) => {
      c.lines[0].startMs = 12.5;
      c.song.key = 7;
    });
    expect(message).toBe(
      "Ungültiges Chart: data/song/key muss ein Text sein, data/lines/0/startMs muss eine ganze Zahl sein",
    );
  });

  it("does not change the value it checks", () => {
    const value = base();
    const before = JSON.stringify(value);
    validateChart(value);
    value.lines[0].startMs = 12.5;
    const broken = JSON.stringify(value);
    expect(() => validateChart(value)).toThrow();
    expect(JSON.stringify(value)).toBe(broken);
    expect(before).not.toBe(broken);
  });
});
