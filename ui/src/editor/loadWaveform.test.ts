import { describe, expect, it } from "vitest";
import { FakeEditorClient } from "./fakeEditorClient.test-support";
import {
  loadWaveform,
  waveformInvalid,
  waveformNotReady,
  waveformPath,
  waveformTooLarge,
  waveformUnavailable,
} from "./loadWaveform";

const path = "band/song-1/waveform.json";
const good = { duration: 10, peaks: [[0, 0.5, -1, 1]] };

async function load(
  document: unknown,
  song: { instrumental_path?: string | null; duration_ms?: number | null } = {},
) {
  const client = new FakeEditorClient();
  client.store("stems", path, document);
  return loadWaveform(client.asClient(), { ...client.song, ...song });
}

describe("loadWaveform", () => {
  it("reads the document beside the instrumental", async () => {
    expect(await load(good)).toEqual(good);
    expect(waveformPath("a/b/instrumental.wav")).toBe("a/b/waveform.json");
    expect(waveformPath("a/b/instrumental.flac")).toBe("a/b/instrumental.flac");
  });

  it.each([
    ["10.05 s for a 10 s song", { duration: 10.05, peaks: [[0]] }],
    ["9.95 s for a 10 s song", { duration: 9.95, peaks: [[0]] }],
    [
      "two channels of 36 000 peaks",
      { duration: 10, peaks: [Array(36_000).fill(-1), Array(36_000).fill(1)] },
    ],
  ])("accepts %s", async (_case, document) => {
    await expect(load(document)).resolves.toEqual(document);
  });

  it.each([
    ["10.06 s for a 10 s song", { duration: 10.06, peaks: [[0]] }],
    ["a duration as text", { duration: "10", peaks: [[0]] }],
    ["no peaks", { duration: 10, peaks: [] }],
    ["three channels", { duration: 10, peaks: [[0], [0], [0]] }],
    ["an empty channel", { duration: 10, peaks: [[0], []] }],
    ["36 001 peaks", { duration: 10, peaks: [Array(36_001).fill(0)] }],
    ["a peak above 1", { duration: 10, peaks: [[0, 1.01]] }],
    ["a peak that is not a number", { duration: 10, peaks: [[0, null]] }],
    ["peaks not in channel arrays", { duration: 10, peaks: [0.5, 0.5] }],
    ["no object", [10]],
  ])("refuses %s", async (_case, document) => {
    await expect(load(document)).rejects.toThrow(waveformInvalid);
  });

  it("counts a missing song length as 0 s", async () => {
    await expect(load({ duration: 0.04, peaks: [[0]] }, { duration_ms: null })).resolves.toBeDefined();
    await expect(load(good, { duration_ms: null })).rejects.toThrow(waveformInvalid);
  });

  it.each([
    ["no instrumental yet", { instrumental_path: null }, good, waveformNotReady],
    [
      "an instrumental with another ending",
      { instrumental_path: "band/song-1/instrumental.mp3" },
      good,
      waveformUnavailable,
    ],
    ["a document over 1 000 000 bytes", {}, " ".repeat(1_000_001), waveformTooLarge],
  ])("fails on %s", async (_case, song, document, message) => {
    await expect(load(document, song)).rejects.toThrow(message);
  });

  it("passes a JSON parse failure through", async () => {
    await expect(load("{ nicht json")).rejects.toThrow(SyntaxError);
  });
});
