// @vitest-environment node
import { describe, expect, it } from "vitest";
import { chart, line } from "../../chartFixture.ts";
import type { Chart } from "../../chartTypes.ts";
import { addLine } from "./addLine.ts";
import { newLineId } from "./newLineId.ts";
import { removeLine } from "./removeLine.ts";
import { replaceLine } from "./replaceLine.ts";

const ids = (c: Chart) => c.lines.map((l) => `${l.id}@${l.startMs}-${l.endMs}`);
const song = (durationMs: number) => ({ ...chart().song, durationMs });

describe("addLine", () => {
  it.each<[string, Chart, string[]]>([
    ["an empty chart of a 2000 ms song", chart([], { song: song(2000) }), ["n@0-2000"]],
    [
      "after a last line ending at 5000 of 6000",
      chart([line("a", 0, 5000)], { song: song(6000) }),
      ["a@0-5000", "n@5000-6000"],
    ],
    [
      "after a last line in a long song",
      chart([line("a", 0, 1200)], { song: song(60000) }),
      ["a@0-1200", "n@1200-4200"],
    ],
    [
      "before a last line within the song's last second",
      chart([line("a", 0, 1000), line("b", 5500, 6000)], { song: song(6000) }),
      ["a@0-1000", "n@5000-6000", "b@5500-6000"],
    ],
  ])("adds to %s", (_case, original, expected) => {
    expect(ids(addLine(original, "n"))).toEqual(expected);
  });

  it("adds a solo 'Neue Zeile' for the first part with its words spread", () => {
    const added = addLine(chart([], { parts: ["P3", "P1"] }), "n").lines[0];
    expect(added).toEqual({
      id: "n",
      startMs: 0,
      endMs: 3000,
      text: "Neue Zeile",
      words: [
        { text: "Neue", startMs: 0, endMs: 1500 },
        { text: "Zeile", startMs: 1500, endMs: 3000 },
      ],
      singers: ["P3"],
      type: "solo",
    });
  });

  it.each<[string, Chart, string, string]>([
    ["a song of 999 ms", chart([], { song: song(999) }), "n", "Song zu kurz."],
    ["an id already taken", chart([line("a", 0, 1000)]), "a", "Doppelte Zeilen-ID: a"],
    [
      "an id outside the pattern",
      chart(),
      "neue zeile",
      "Ungültiges Chart: data/lines/0/id hat nicht die Form",
    ],
  ])("refuses %s", (_case, original, id, message) => {
    expect(() => addLine(original, id)).toThrow(message);
  });
});

describe("removeLine and replaceLine", () => {
  const original = chart([
    line("a", 0, 1000),
    line("b", 1000, 2000),
    line("c", 1000, 3000),
    line("d", 4000, 5000),
  ]);

  it("removes a line", () => {
    expect(ids(removeLine(original, "b"))).toEqual(["a@0-1000", "c@1000-3000", "d@4000-5000"]);
    expect(ids(removeLine(chart([line("a", 0, 1000)]), "a"))).toEqual([]);
  });

  it("re-sorts by start, keeping the order of equal starts", () => {
    expect(ids(replaceLine(original, "d", line("d", 1000, 1500)))).toEqual([
      "a@0-1000",
      "b@1000-2000",
      "c@1000-3000",
      "d@1000-1500",
    ]);
    expect(ids(replaceLine(original, "a", line("a", 1000, 1100)))).toEqual([
      "a@1000-1100",
      "b@1000-2000",
      "c@1000-3000",
      "d@4000-5000",
    ]);
  });

  it.each<[string, () => unknown, string]>([
    ["removing a missing line", () => removeLine(original, "x"), "Zeile fehlt."],
    ["replacing a missing line", () => replaceLine(original, "x", line("x", 0, 1)), "Zeile fehlt."],
    [
      "a replacement with a taken id",
      () => replaceLine(original, "a", line("b", 0, 1)),
      "Doppelte Zeilen-ID: b",
    ],
    [
      "a replacement for an unknown part",
      () => replaceLine(original, "a", { ...line("a", 0, 1), singers: ["P5"] }),
      "Unbekannter Part: a",
    ],
  ])("refuses %s", (_case, edit, message) => {
    expect(edit).toThrow(message);
  });
});

describe("newLineId", () => {
  it("is l_ with a version 4 UUID of 32 lower-case hex digits, fresh every time", () => {
    const made = Array.from({ length: 50 }, newLineId);
    for (const id of made) expect(id).toMatch(/^l_[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$/);
    expect(new Set(made).size).toBe(50);
  });
});
