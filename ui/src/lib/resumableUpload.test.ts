import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeTusServer } from "./fakeTusServer.test-support";
import { startResumableUpload, uploadChunkSize, type SessionSource } from "./resumableUpload";
import { uploadFingerprint } from "./uploadResumption";

const server = { url: "http://127.0.0.1:54321", key: "anon-key" };
const path = "band/song/original.wav";
const mib = 1024 * 1024;

function sessions(...tokens: (string | null)[]): SessionSource & { calls: number } {
  const source = {
    calls: 0,
    auth: {
      getSession: async () => {
        const token = tokens[Math.min(source.calls++, tokens.length - 1)];
        return { data: { session: token ? { access_token: token } : null }, error: null };
      },
    },
  };
  return source;
}

function songFile(size: number, type = "audio/wav"): File {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 4096) bytes[i] = (i / 4096) & 0xff;
  return new File([bytes], "song.wav", { type });
}

function records(): string[] {
  return Object.keys(localStorage).filter((k) => k.startsWith("tus::"));
}

function storeRecord(uploadUrl: string, size: number) {
  const fp = uploadFingerprint(server.url, "songs", path, "digest");
  localStorage.setItem(
    `tus::${fp}::${Math.random()}`,
    JSON.stringify({ size, metadata: {}, creationTime: "", uploadUrl, parallelUploadUrls: null }),
  );
}

function run(tus: FakeTusServer, file: File, client = sessions("t1")) {
  const progress: number[] = [];
  const handle = startResumableUpload(
    client,
    server,
    "songs",
    path,
    file,
    "digest",
    (p) => progress.push(p),
    {
      httpStack: tus,
    },
  );
  return { handle, progress, client };
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe("startResumableUpload", () => {
  it("sends the first chunk with the creation and the rest in 6 MiB pieces, with fresh headers", async () => {
    const tus = new FakeTusServer(server.url);
    const file = songFile(2 * uploadChunkSize + 123);
    const { handle, progress } = run(tus, file, sessions("t1", "t2", "t3"));
    await handle.completion;

    expect(tus.seen.map((r) => [r.method, r.bytes])).toEqual([
      ["POST", uploadChunkSize],
      ["PATCH", uploadChunkSize],
      ["PATCH", 123],
    ]);
    const [create] = tus.seen;
    expect(create?.url).toBe(`${server.url}/storage/v1/upload/resumable`);
    expect(create?.headers["upload-length"]).toBe(String(file.size));
    const metadata = Object.fromEntries(
      (create?.headers["upload-metadata"] ?? "").split(",").map((pair) => {
        const [key, value] = pair.split(" ");
        return [key, atob(value ?? "")];
      }),
    );
    expect(metadata).toEqual({
      bucketName: "songs",
      objectName: path,
      contentType: "audio/wav",
      cacheControl: "3600",
    });
    expect(tus.seen.map((r) => r.headers.authorization)).toEqual(["Bearer t1", "Bearer t2", "Bearer t3"]);
    expect(tus.seen.every((r) => r.headers.apikey === "anon-key")).toBe(true);
    expect(tus.body("u0").length).toBe(file.size);
    expect(progress.at(-1)).toBe(100);
    expect(progress).toContain(50);
    expect(records()).toEqual([]);
  });

  it("names octet-stream when the file has no media type", async () => {
    const tus = new FakeTusServer(server.url);
    await run(tus, songFile(10, "")).handle.completion;
    expect(tus.seen[0]?.headers["upload-metadata"]).toContain(
      `contentType ${btoa("application/octet-stream")}`,
    );
  });

  it("resumes from the first record on the connected server at the server's offset", async () => {
    const tus = new FakeTusServer(server.url);
    const size = uploadChunkSize + 10;
    storeRecord("http://other.example/storage/v1/upload/resumable/x", size);
    const stored = tus.seed(size, uploadChunkSize);
    storeRecord(stored, size);
    await run(tus, songFile(size)).handle.completion;
    expect(tus.seen.map((r) => [r.method, r.url, r.headers["upload-offset"]])).toEqual([
      ["HEAD", stored, undefined],
      ["PATCH", stored, String(uploadChunkSize)],
    ]);
  });

  it("completes at once when the stored upload already holds the whole file", async () => {
    const tus = new FakeTusServer(server.url);
    storeRecord(tus.seed(100, 100), 100);
    const { handle, progress } = run(tus, songFile(100));
    await handle.completion;
    expect(tus.seen.map((r) => r.method)).toEqual(["HEAD"]);
    expect(progress).toEqual([100]);
    expect(records()).toEqual([]);
  });

  it("forgets a stored address the server no longer knows and starts afresh", async () => {
    const tus = new FakeTusServer(server.url);
    storeRecord(`${server.url}/storage/v1/upload/resumable/gone`, 100);
    await run(tus, songFile(100)).handle.completion;
    expect(tus.seen.map((r) => [r.method, r.url.split("/").pop()])).toEqual([
      ["HEAD", "gone"],
      ["POST", "resumable"],
    ]);
    expect(records()).toEqual([]);
  });

  it("refuses an upload address on another origin without retrying", async () => {
    const tus = new FakeTusServer(server.url);
    tus.locationBase = "http://evil.example/upload";
    const { handle } = run(tus, songFile(uploadChunkSize + 1));
    await expect(handle.completion).rejects.toThrow("Ungültige Upload-Adresse.");
    expect(tus.seen.map((r) => r.method)).toEqual(["POST"]);
  });

  it("stops without a session and keeps the resumption record", async () => {
    const tus = new FakeTusServer(server.url);
    const { handle } = run(tus, songFile(uploadChunkSize + 1), sessions("t1", null));
    await expect(handle.completion).rejects.toThrow("Bitte erneut anmelden und den Upload fortsetzen.");
    expect(tus.seen.map((r) => r.method)).toEqual(["POST"]);
    expect(records()).toHaveLength(1);
  });

  it("ends at once on 413", async () => {
    const tus = new FakeTusServer(server.url);
    tus.script.push({ method: "POST", answer: 413 });
    await expect(run(tus, songFile(10)).handle.completion).rejects.toThrow(
      "Diese Datei überschreitet das Upload-Limit.",
    );
    expect(tus.seen).toHaveLength(1);
  });

  it("retries a 503 after 0, 1, 3, 5 and 10 s, then gives up", async () => {
    vi.useFakeTimers();
    const tus = new FakeTusServer(server.url);
    for (let i = 0; i < 6; i++) tus.script.push({ method: "POST", answer: 503 });
    const { handle } = run(tus, songFile(10));
    const outcome = handle.completion.catch((e: Error) => e.message);
    const times: number[] = [];
    const start = Date.now();
    for (let i = 0; i < 40 && tus.seen.length < 6; i++) {
      const before = tus.seen.length;
      await vi.advanceTimersByTimeAsync(500);
      if (tus.seen.length > before) times.push(Date.now() - start);
    }
    expect(await outcome).toBe(
      "Upload unterbrochen. Anmeldung prüfen und dieselbe Datei erneut auswählen, um fortzusetzen.",
    );
    expect(tus.seen).toHaveLength(6);
    // Cumulative: 0, 0, 1, 4, 9, 19 s (within the 500 ms steps of the fake clock).
    expect(times.map((t) => Math.floor(t / 1000))).toEqual([0, 1, 4, 9, 19].map((s) => s));
  });

  it("recovers from a dropped connection in the middle of the upload", async () => {
    const tus = new FakeTusServer(server.url);
    tus.script.push({ method: "PATCH", answer: "network" });
    const file = songFile(uploadChunkSize * 2);
    await run(tus, file).handle.completion;
    expect(tus.seen.map((r) => r.method)).toEqual(["POST", "PATCH", "HEAD", "PATCH"]);
    expect(tus.body("u0").length).toBe(file.size);
  });

  it("pauses on cancel: rejects with the pause text, keeps the record and the server's data", async () => {
    const tus = new FakeTusServer(server.url);
    tus.holdPatches = new Promise(() => undefined);
    const { handle } = run(tus, songFile(uploadChunkSize * 3));
    await vi.waitFor(() => expect(tus.seen.map((r) => r.method)).toEqual(["POST", "PATCH"]));
    handle.cancel();
    await expect(handle.completion).rejects.toThrow(
      "Upload pausiert. Dieselbe Datei später erneut auswählen.",
    );
    await new Promise((r) => setTimeout(r, 20));
    expect(tus.seen.some((r) => r.method === "DELETE")).toBe(false);
    expect(records()).toHaveLength(1);
    expect(tus.uploads.size).toBe(1);
  });
});
