import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { checkSongFile, songFileDigest, songFileText, titleFromFileName } from "./songFile";

const sized = (name: string, size: number) => ({ name, size });

describe("checkSongFile", () => {
  it.each([
    ["a.mp3", 1, "mp3"],
    ["a.wav", 100, "wav"],
    ["a.flac", 100, "flac"],
    ["a.m4a", 100, "m4a"],
    ["LIVE.MP3", 100, "mp3"],
    ["my.song.FlAc", 100, "flac"],
    ["limit.wav", 262_144_000, "wav"],
    ["WAV", 100, "wav"], // no dot: the whole name counts as the extension
  ])("accepts %s (%i bytes) as %s", (name, size, extension) => {
    expect(checkSongFile(sized(name, size))).toBe(extension);
  });

  it.each([
    ["one byte over the limit", sized("big.wav", 262_144_001)],
    ["an empty file", sized("empty.mp3", 0)],
    ["another type", sized("a.ogg", 100)],
    ["a name without a dot that is no extension", sized("song", 100)],
    ["a trailing dot", sized("a.mp3.", 100)],
    ["the extension only in the middle", sized("a.mp3.txt", 100)],
  ])("refuses %s", (_name, file) => {
    expect(() => checkSongFile(file)).toThrow(songFileText);
  });
});

describe("songFileDigest", () => {
  it("hashes the whole file across slice boundaries like a one-shot SHA-256", async () => {
    const bytes = new Uint8Array(9 * 1024 * 1024 + 7).map((_, i) => (i * 31) & 0xff);
    const file = new File([bytes], "x.wav");
    expect(await songFileDigest(file)).toBe(createHash("sha256").update(bytes).digest("hex"));
  });

  it("checks the file first and stops on an aborted signal", async () => {
    await expect(songFileDigest(new File(["x"], "x.ogg"))).rejects.toThrow(songFileText);
    const pause = new AbortController();
    pause.abort("pausiert");
    await expect(songFileDigest(new File(["x"], "x.wav"), pause.signal)).rejects.toBe("pausiert");
  });
});

describe("titleFromFileName", () => {
  it.each([
    ["Song.mp3", "Song"],
    ["Live.at.home.wav", "Live.at.home"],
    ["noext", "noext"],
  ])("%s → %s", (name, title) => {
    expect(titleFromFileName(name)).toBe(title);
  });
});
