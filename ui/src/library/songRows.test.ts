import { describe, expect, it } from "vitest";
import { activeJobsBySong, formatDuration, songByline, songStatusLabel, type JobRow } from "./songRows";

describe("song rows", () => {
  it.each([
    [false, "ready", "Upload noch offen"],
    [true, "uploaded", "Wartet auf Verarbeitung"],
    [true, "processing", "Song wird vorbereitet"],
    [true, "ready", "Bereit zum Singen"],
    [true, "failed", "Verarbeitung fehlgeschlagen"],
  ] as const)("complete %s, status %s → %s", (upload_complete, status, label) => {
    expect(songStatusLabel({ upload_complete, status })).toBe(label);
  });

  it.each([
    [61_000, "1:01"],
    [59_999, "0:59"],
    [600_000, "10:00"],
    [3_725_500, "62:05"],
  ])("%i ms reads %s", (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });

  it.each([
    [{ artist: "Queen", duration_ms: 61_000 }, "Queen · 1:01"],
    [{ artist: "", duration_ms: 61_000 }, "Unbekannter Interpret · 1:01"],
    [{ artist: null, duration_ms: null }, "Unbekannter Interpret"],
    [{ artist: "Queen", duration_ms: 0 }, "Queen"],
  ])("byline of %o", (song, text) => {
    expect(songByline(song)).toBe(text);
  });

  it("shows progress only for a song whose newest job is queued or running", () => {
    const job = (id: string, song: string, status: string): JobRow => ({
      id,
      song_id: song,
      status,
      progress: 40,
      error_message: null,
    });
    const jobs = [
      job("3", "a", "running"),
      job("2", "b", "failed"),
      job("1", "b", "running"),
      job("0", "c", "queued"),
    ];
    const active = activeJobsBySong(jobs);
    expect([...active.entries()].map(([song, j]) => [song, j.id])).toEqual([
      ["a", "3"],
      ["c", "0"],
    ]);
  });
});
