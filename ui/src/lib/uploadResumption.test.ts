import type { PreviousUpload } from "tus-js-client";
import { describe, expect, it } from "vitest";
import { isServerAddress, pickResumption, uploadFingerprint } from "./uploadResumption";

const server = "http://127.0.0.1:54321";

function record(uploadUrl: string | null, key: string): PreviousUpload {
  return {
    size: 10,
    metadata: {},
    creationTime: "",
    urlStorageKey: key,
    uploadUrl,
    parallelUploadUrls: null,
  };
}

describe("resumption records", () => {
  it("fingerprints by server, bucket, path and suffix", () => {
    expect(uploadFingerprint(server, "songs", "g/s/original.mp3", "ab12")).toBe(
      "http://127.0.0.1:54321/songs/g/s/original.mp3/ab12",
    );
  });

  it.each([
    ["same origin", `${server}/storage/v1/upload/resumable/x`, true],
    ["other port", "http://127.0.0.1:9999/storage/v1/upload/resumable/x", false],
    ["other scheme", "https://127.0.0.1:54321/x", false],
    ["other host", "http://localhost:54321/x", false],
    ["not an address", "resumable/x", false],
  ])("an address on %s belongs to the server: %s", (_name, address, expected) => {
    expect(isServerAddress(address, server)).toBe(expected);
  });

  it("takes the first record on the connected server, skipping others and ones without address", () => {
    const records = [
      record("https://elsewhere.example/storage/v1/upload/resumable/a", "k1"),
      record(null, "k2"),
      record(`${server}/storage/v1/upload/resumable/b`, "k3"),
      record(`${server}/storage/v1/upload/resumable/c`, "k4"),
    ];
    expect(pickResumption(records, server)?.urlStorageKey).toBe("k3");
    expect(pickResumption(records.slice(0, 2), server)).toBeUndefined();
  });
});
