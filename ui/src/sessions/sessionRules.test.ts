// @vitest-environment node
// Status texts and badges, the roster's derived values, and the list's ordering rules.
import { describe, expect, it } from "vitest";
import { chart, line } from "../charts/chartFixture";
import {
  castDetail,
  castEntries,
  countMarkers,
  lineSingers,
  lineStart,
  linesOfPart,
  lobbyFull,
  mayStartRecording,
  notAllReadyText,
  partFreeText,
  startRecordingHint,
} from "./roster";
import { firstFailure, listedSessions, withOpenSession } from "./sessionOrder";
import { badgeLook, sessionListLine, statusText } from "./sessionStatus";
import type { PlayerRow, SessionRow, SessionStatus } from "./sessionTypes";

const player = (user_id: string, part: string, fields: Partial<PlayerRow> = {}): PlayerRow =>
  ({
    user_id,
    part,
    display_name: user_id,
    ready: false,
    finished: false,
    reveal_ready: false,
    ...fields,
  }) as PlayerRow;

const session = (id: string, status: SessionStatus = "lobby"): SessionRow => ({
  id,
  group_id: "g",
  song_id: "s",
  host_id: "h",
  title: id,
  artist: "",
  player_count: 2,
  status,
  assignment_version: 1,
  mix_job_id: null,
  reveal_at: null,
});

describe("session status", () => {
  it.each([
    ["lobby", "Besetzung offen", "ready"],
    ["recording", "Aufnahme läuft", "progress"],
    ["mixing", "Mix entsteht", "progress"],
    ["done", "Fertig", "progress"],
    ["cancelled", "Abgesagt", "progress"],
  ] as const)("%s reads %s with the %s look", (status, text, look) => {
    expect(statusText(status)).toBe(text);
    expect(badgeLook(status)).toBe(look);
  });

  it("the list line names the voices and the status", () => {
    expect(sessionListLine(3, "recording")).toBe("3 Stimmen · Aufnahme läuft");
  });
});

describe("roster", () => {
  it("has one entry per part up to the voice count, matched by part, ignoring parts beyond it", () => {
    const players = [player("b", "P2"), player("x", "P4"), player("a", "P1")];
    expect(castEntries(players, 3).map((e) => [e.part, e.player?.user_id ?? null])).toEqual([
      ["P1", "a"],
      ["P2", "b"],
      ["P3", null],
    ]);
  });

  it.each([
    ["nobody yet", [], 2, false, false, partFreeText],
    ["one of two, ready", [player("a", "P1", { ready: true })], 2, false, false, partFreeText],
    [
      "two of two, one not ready",
      [player("a", "P1", { ready: true }), player("b", "P2")],
      2,
      true,
      false,
      notAllReadyText,
    ],
    [
      "two of two, both ready",
      [player("a", "P1", { ready: true }), player("b", "P2", { ready: true })],
      2,
      true,
      true,
      "",
    ],
    ["three of three ready", ["P1", "P2", "P3"].map((p) => player(p, p, { ready: true })), 3, true, true, ""],
  ])("%s: full %s, may start %s", (_name, players, count, full, start, hint) => {
    expect(lobbyFull(players, count)).toBe(full);
    expect(mayStartRecording(players, count)).toBe(start);
    expect(startRecordingHint(players, count)).toBe(hint);
  });

  it.each([
    ["a free part", null, "lobby", false, "Noch frei"],
    ["a waiting player", player("a", "P1"), "lobby", false, "Noch nicht bereit"],
    ["the ready host", player("a", "P1", { ready: true }), "lobby", true, "Bereit · Host"],
    ["a recording player", player("a", "P1"), "recording", false, "2 / 5 Zeilen · Aufnahme offen"],
    [
      "a player who handed in",
      player("a", "P1", { finished: true }),
      "recording",
      true,
      "2 / 5 Zeilen · Abgegeben · Host",
    ],
    ["a player while mixing", player("a", "P1"), "mixing", false, "2 / 5 Zeilen · Vorhandene Takes"],
    [
      "a player of a cancelled session",
      player("a", "P1"),
      "cancelled",
      false,
      "2 / 5 Zeilen · Vorhandene Takes",
    ],
  ] as const)("the detail of %s", (_name, who, status, isHost, text) => {
    expect(castDetail({ player: who, status, handedIn: 2, lineCount: 5, isHost })).toBe(text);
  });

  it("counts handed-in markers per user and a part's lines, shared lines included", () => {
    expect(countMarkers([{ user_id: "a" }, { user_id: "b" }, { user_id: "a" }])).toEqual(
      new Map([
        ["a", 2],
        ["b", 1],
      ]),
    );
    const song = chart([
      line("l1", 0, 1000, { singers: ["P1"] }),
      line("l2", 1500, 2500, { singers: ["P1", "P2"], type: "duet" }),
      line("l3", 3000, 4000, { singers: ["P2"] }),
    ]);
    expect(linesOfPart(song, "P2").map((l) => l.id)).toEqual(["l2", "l3"]);
    expect(linesOfPart(null, "P2")).toEqual([]);
    expect(song.lines.map((l) => [lineStart(l), lineSingers(l)])).toEqual([
      ["0.0 s", "Dein Solo"],
      ["1.5 s", "Gemeinsam: P1 + P2"],
      ["3.0 s", "Dein Solo"],
    ]);
  });
});

describe("ordering", () => {
  it("puts the open session in front only when the list lacks it", () => {
    const list = [session("new"), session("mid")];
    expect(withOpenSession(list, session("old")).map((s) => s.id)).toEqual(["old", "new", "mid"]);
    expect(withOpenSession(list, session("mid")).map((s) => s.id)).toEqual(["new", "mid"]);
    expect(withOpenSession(list, null).map((s) => s.id)).toEqual(["new", "mid"]);
  });

  it("leaves cancelled sessions out of the list", () => {
    expect(listedSessions([session("a", "cancelled"), session("b", "done")]).map((s) => s.id)).toEqual(["b"]);
  });

  it("reports the first failure in read order", () => {
    expect(firstFailure([{ error: null }, { error: "songs" }, { error: null }, { error: "single" }])).toBe(
      "songs",
    );
    expect(firstFailure([{ error: null }, { error: null }])).toBeNull();
  });
});
