// @vitest-environment node
import { describe, expect, it } from "vitest";
import { line } from "../../charts/chartFixture";
import {
  calibratedText,
  handInHint,
  headphonesFirstText,
  instrumentalFirstText,
  linesOpenText,
  messagesAt,
  noLinesText,
  noSignalText,
  recordHint,
  runEndNotice,
  runPlace,
  type StudioMessage,
} from "./studioMessages";
import { idleStatus, type AudioStatus, type ServerTake, type StudioMode } from "./studioTypes";

const ended = (fields: Partial<AudioStatus>): AudioStatus => ({ ...idleStatus, phase: "Fertig", ...fields });

describe("where a message shows", () => {
  it.each([
    ["record", undefined, "record"],
    ["meter", undefined, "level"],
    ["calibrate", undefined, "calibrate"],
    ["preview", "t1", "take:t1"],
  ] as const)("a %s run belongs to %s", (mode, take, place) => {
    expect(runPlace(mode, take)).toBe(place);
  });

  const messages: StudioMessage[] = [
    { kind: "alert", text: "Aussetzer bei 0:42 — Zeile 2 bitte neu aufnehmen.", place: "record" },
    { kind: "alert", text: "Upload pausiert. Dieselbe Datei später erneut auswählen.", place: "take:t1" },
    { kind: "status", text: "", place: "record" },
  ];

  it("beside its control, and an empty one nowhere", () => {
    expect(messagesAt(messages, "record", ["t1"]).map((m) => m.text)).toEqual([
      "Aussetzer bei 0:42 — Zeile 2 bitte neu aufnehmen.",
    ]);
    expect(messagesAt(messages, "take:t1", ["t1"]).map((m) => m.kind)).toEqual(["alert"]);
    expect(messagesAt(messages, "takes", ["t1"])).toEqual([]);
  });

  it("a take's message moves to the end of the list while that take is not listed", () => {
    expect(messagesAt(messages, "take:t1", ["t2"])).toEqual([]);
    expect(messagesAt(messages, "takes", ["t2"]).map((m) => m.place)).toEqual(["take:t1"]);
  });
});

describe("the notice at the end of a run", () => {
  it.each<[string, StudioMode | null, AudioStatus, number, string]>([
    ["a measured click offset", "calibrate", ended({ latencyMs: 41.27 }), 0, calibratedText(41.27)],
    [
      "a calibration refused for a gap",
      "calibrate",
      ended({ phase: "Fehler", error: "Audiolücke. Bitte erneut messen." }),
      0.3,
      "",
    ],
    ["a full level test that heard nothing", "meter", ended({}), 0, noSignalText],
    ["a full level test that heard faint noise", "meter", ended({}), 0.0004, ""],
    ["a level test stopped early", "meter", ended({ phase: "Abgebrochen" }), 0, ""],
    ["a level test that failed", "meter", ended({ phase: "Fehler", error: "Kein Eingabegerät." }), 0, ""],
    ["a recording that kept some lines", "record", ended({ error: "Aussetzer bei 0:42." }), 0, ""],
    ["a run of an earlier screen", null, ended({}), 0, ""],
  ])("%s", (_name, mode, status, loudest, notice) => {
    expect(runEndNotice(mode, status, loudest)).toBe(notice);
  });
});

describe("why a control is disabled", () => {
  it.each([
    [false, false, headphonesFirstText],
    [false, true, headphonesFirstText],
    [true, false, instrumentalFirstText],
    [true, true, ""],
  ])("record with headphones %s and instrumental %s", (headphones, instrumental, hint) => {
    expect(recordHint(headphones, instrumental)).toBe(hint);
  });

  const lines = [line("a", 0, 1000), line("b", 2000, 3000)];
  const take = (line_id: string, fields: Partial<ServerTake>): ServerTake => ({
    id: line_id,
    line_id,
    storage_path: "",
    selected: true,
    upload_complete: true,
    attempt: 1,
    ...fields,
  });

  it.each([
    ["no lines", [], [], false, noLinesText],
    ["one line without a take", lines, [take("a", {})], false, linesOpenText],
    [
      "a selected take still uploading",
      lines,
      [take("a", {}), take("b", { upload_complete: false })],
      false,
      linesOpenText,
    ],
    ["every line covered", lines, [take("a", {}), take("b", {})], false, ""],
    ["already handed in", lines, [take("a", {}), take("b", {})], true, ""],
  ])("hand in: %s", (_name, myLines, serverTakes, finished, hint) => {
    expect(handInHint(myLines, serverTakes, finished)).toBe(hint);
  });
});
