import { describe, expect, it } from "vitest";
import { line, spokenLine, word } from "../../charts/chartFixture";
import { latencyKey, loadOffset, parseStoredOffset } from "./latencyOffset";
import { holdLevel, silentHold, steppedLevel, steppedProgress, steppedSweep } from "./runStage";
import { countdownText, displayedLine, isWordSung, secondsToLine, stageWords, companionText } from "./stage";
import { recordRange, startRequest, type StudioSettings } from "./startRequest";
import { canHandIn, linesCovered } from "./takeRules";
import { sameSettledStatus } from "./sameStatus";
import { idleStatus, noDevices, type AudioDevices, type ServerTake } from "./studioTypes";

describe("record range", () => {
  it.each([
    ["a first line within the pre-roll starts before the song", [line("a", 1500, 3000)], 0, -2500, 3300],
    ["a positive offset lengthens the tail", [line("a", 10_000, 20_000)], 12.5, 6000, 20_312.5],
    ["a negative offset does not shorten it", [line("a", 10_000, 20_000)], -80, 6000, 20_300],
    [
      "several lines span first start to last end",
      [line("b", 30_000, 34_000), line("a", 8000, 9000)],
      0,
      4000,
      34_300,
    ],
    ["a late first line is capped at 360 s", [line("a", 400_000, 405_000)], 0, 356_000, 405_300],
    ["no line: the capped start and the bare tail", [], 40, 356_000, 340],
  ])("%s", (_name, lines, latency, start, end) => {
    expect(recordRange(lines, latency)).toEqual({ startMs: start, endMs: end });
  });
});

describe("start request", () => {
  const settings: StudioSettings = {
    devices: { defaultInput: "Mic", defaultOutput: "Phones", inputs: ["Mic", "USB"], outputs: ["Phones"] },
    chosenInput: "USB",
    chosenOutput: "",
    guideGain: 0.25,
    latencyMs: 7.5,
    userId: "u",
    sessionId: "s",
  };
  const lines = [line("a", 5000, 6000, { text: "la" })];
  const take = {
    id: "t1",
    lineId: "a",
    durationSamples: 100,
    songStartSample: 1001,
    latencyOffsetSamples: 360,
  };

  it("records against the instrumental and guide on the chosen or default devices", () => {
    expect(startRequest("record", lines, settings, { instrumental: "inst", guide: "" })).toEqual({
      mode: "record",
      source: "inst",
      guide: null,
      guideGain: 0.25,
      input: "USB",
      output: "Phones",
      startMs: 1000,
      endMs: 6307.5,
      latencyMs: 7.5,
      userId: "u",
      sessionId: "s",
      lines: [{ id: "a", startMs: 5000, endMs: 6000, number: 1 }],
    });
  });

  it.each([
    ["meter", null, 0, 10_000],
    ["calibrate", null, 0, 10_000],
    ["preview", "t1", 1001 / 48, 1101 / 48],
  ] as const)("%s plays %s over its own range, without the guide", (mode, source, start, end) => {
    const request = startRequest(
      mode,
      lines,
      { ...settings, devices: noDevices, chosenInput: "" },
      {
        instrumental: "inst",
        guide: "g",
        take,
      },
    );
    expect(request).toMatchObject({
      mode,
      source,
      guide: null,
      startMs: start,
      endMs: end,
      input: null,
      output: null,
    });
    expect(request.lines).toEqual([{ id: "a", startMs: 5000, endMs: 6000, number: 1 }]);
  });

  it("sends neither delay nor schedule", () => {
    const request = startRequest("record", lines, settings, { instrumental: "i", guide: "g" });
    expect(Object.keys(request)).not.toContain("delayMs");
    expect(Object.keys(request)).not.toContain("scheduled");
  });
});

describe("latency offset per device pair", () => {
  const devices: AudioDevices = { defaultInput: "Mic", defaultOutput: null, inputs: [], outputs: [] };
  it.each([
    ["", "", noDevices, "lyrafold.latency.default.default"],
    ["", "", devices, "lyrafold.latency.Mic.default"],
    ["USB", "Phones", devices, "lyrafold.latency.USB.Phones"],
  ])("input %j output %j", (input, output, list, key) => {
    expect(latencyKey(input, output, list)).toBe(key);
  });

  it.each([
    [null, 0],
    ["12.5", 12.5],
    ["-2000", -2000],
    ["2000.1", 0],
    ["abc", 0],
    ["Infinity", 0],
  ])("stored %j is used as %d", (stored, value) => {
    expect(parseStoredOffset(stored)).toBe(value);
  });

  it("a storage that throws counts as nothing stored", () => {
    expect(
      loadOffset(
        {
          getItem: () => {
            throw new Error("denied");
          },
        },
        "k",
      ),
    ).toBe(0);
  });
});

describe("lines covered", () => {
  const mine = [line("a", 0, 1), line("b", 2, 3)];
  const take = (line_id: string, selected: boolean, upload_complete: boolean, id = line_id): ServerTake => ({
    id,
    line_id,
    storage_path: "p",
    selected,
    upload_complete,
    attempt: 1,
  });

  it.each([
    ["none", [], 0],
    ["selected but not uploaded does not count", [take("a", true, false)], 0],
    ["uploaded but not selected does not count", [take("a", false, true)], 0],
    ["a take from another computer counts", [take("a", true, true)], 1],
    ["two takes of one line count once", [take("a", true, true, "x"), take("a", true, true, "y")], 1],
    ["a line that is not mine does not count", [take("z", true, true)], 0],
    ["all lines", [take("a", true, true), take("b", true, true)], 2],
  ])("%s", (_name, takes, covered) => {
    expect(linesCovered(mine, takes)).toBe(covered);
    expect(canHandIn(mine, takes, false)).toBe(covered === 2);
  });

  it("hand-in needs lines and an unfinished player", () => {
    const all = [take("a", true, true), take("b", true, true)];
    expect(canHandIn(mine, all, true)).toBe(false);
    expect(canHandIn([], [], false)).toBe(false);
  });
});

describe("stage", () => {
  const mine = [line("a", 5000, 8000), line("b", 12_000, 15_000)];

  it.each([
    ["idle shows the current line", false, 13_000, "a"],
    ["running shows the line not yet ended", true, 8000, "a"],
    ["after a line's end the next", true, 8001, "b"],
    ["after the last line nothing", true, 15_001, undefined],
  ])("%s", (_name, running, position, id) => {
    expect(displayedLine(mine, mine[0], running, position)?.id).toBe(id);
  });

  it.each([
    [1000, 4, "4"],
    [3999, 2, "2"],
    [4001, 1, "1"],
    [5000, 0, "Du bist dran!"],
    [5500, 0, "Du bist dran!"], // half a second in rounds up to zero
    [7000, -2, "Du bist dran!"],
    [0, 5, "♫"],
  ])("at %d ms: %d s to the line, showing %s", (position, seconds, text) => {
    const shown = mine[0];
    expect(secondsToLine(shown, position)).toBe(seconds);
    expect(countdownText(shown, true, secondsToLine(shown, position))).toBe(text);
  });

  it("shows the rest sign when idle or with no line to come", () => {
    expect(countdownText(mine[0], false, 2)).toBe("♫");
    expect(countdownText(undefined, true, 0)).toBe("♫");
    expect(secondsToLine(undefined, 100)).toBe(0);
  });

  it.each([
    ["words that spell the text", spokenLine("a", 0, 900, "Hallo schöne Welt"), 3],
    ["surrounding space is ignored", { ...spokenLine("a", 0, 900, "Hallo Welt"), text: "  Hallo Welt " }, 2],
    [
      "words that differ fall back to the text",
      { ...spokenLine("a", 0, 900, "Hallo Welt"), text: "Hallo, Welt" },
      null,
    ],
    ["no words", line("a", 0, 900, { text: "Hallo" }), null],
  ])("%s", (_name, shown, count) => {
    expect(stageWords(shown)?.length ?? null).toBe(count);
  });

  it("highlights a word from its start up to, not including, its end, only while running", () => {
    const sung = word("la", 100, 200);
    expect([99, 100, 199, 200].map((position) => isWordSung(sung, true, position))).toEqual([
      false,
      true,
      true,
      false,
    ]);
    expect(isWordSung(sung, false, 150)).toBe(false);
  });

  // The stage's moving parts change only in steps the eye sees.
  it.each([
    ["a word not yet sung", steppedSweep(word("la", 1000, 3000), 900), 0],
    ["a held word sung a fifth and a bit", steppedSweep(word("la", 1000, 3000), 1450), 0.2],
    ["a word sung", steppedSweep(word("la", 1000, 3000), 3000), 1],
    ["a word without length once reached", steppedSweep(word("la", 1000, 1000), 1000), 1],
    ["a run just begun", steppedProgress({ startMs: -2000, endMs: 8000, lines: [] }, -1950), 0],
    ["a long run a third through", steppedProgress({ startMs: 0, endMs: 300_000, lines: [] }, 100_000), 0.33],
    ["a short run in whole seconds", steppedProgress({ startMs: -2000, endMs: 8000, lines: [] }, 1333), 0.3],
    ["a run without length", steppedProgress({ startMs: 5000, endMs: 5000, lines: [] }, 6000), 0],
    ["no level", steppedLevel(null), 0],
    ["a level between steps", steppedLevel(0.33), 0.3],
    ["a clipping level", steppedLevel(1.7), 1],
  ])("%s shows %d", (_name, shown, expected) => {
    expect(shown).toBeCloseTo(expected, 9);
  });

  it("the meter shows each half second's loudest peak once that half second is over", () => {
    const peaks: [number, number][] = [
      [0, 0.31],
      [200, 0.62],
      [450, 0.1],
      [520, 0.2],
      [900, 0.05],
      [1000, 0.4],
    ];
    let hold = silentHold;
    const shown = peaks.map(([position, peak]) => (hold = holdLevel(hold, peak, position)).shown);
    expect(shown).toEqual([0, 0, 0, 0.6, 0.6, 0.2]);
  });

  it("names the other singers", () => {
    expect(companionText(line("a", 0, 1, { singers: ["P1", "P3", "P2"] }), "P3")).toBe(
      "Gemeinsam mit P1 + P2",
    );
    expect(companionText(line("a", 0, 1, { singers: ["P3"] }), "P3")).toBe("Dein Solo");
  });
});

describe("status answers the studio page treats as unchanged", () => {
  const take = { id: "t", lineId: "a", durationSamples: 480, songStartSample: 0, latencyOffsetSamples: 0 };
  const base = { ...idleStatus, takes: [take] };
  it.each([
    ["a copy", {}, true],
    // Position and level move on every push; only the stage's moving parts follow them.
    ["a new position", { positionMs: 1 }, true],
    ["a new peak", { peak: 0.5 }, true],
    ["a new phase", { phase: "Aufnahme" }, false],
    ["running", { running: true }, false],
    ["an error", { error: "x" }, false],
    ["a latency", { latencyMs: 12.5 }, false],
    ["one take more", { takes: [take, { ...take, id: "u" }] }, false],
    ["a take moved", { takes: [{ ...take, songStartSample: 1 }] }, false],
  ])("%s → same: %s", (_name, change, same) => {
    expect(sameSettledStatus(base, { ...structuredClone(base), ...change })).toBe(same);
  });
});
