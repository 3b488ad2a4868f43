import { describe, expect, it } from "vitest";
import { checkSongFile, songFileText, titleFromFileName } from "./songFile";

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

describe("titleFromFileName", () => {
  it.each([
    ["Song.mp3", "Song"],
    ["Live.at.home.wav", "Live.at.home"],
    ["noext", "noext"],
  ])("%s → %s", (name, title) => {
    expect(titleFromFileName(name)).toBe(title);
  });
});
