import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { songFileDigest } from "./songDigest";
import { songFileText } from "./songFile";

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
