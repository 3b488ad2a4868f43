// What one caller can leave on the disk through resumable uploads: the bucket's limit on every
// request (a deferred length included), one live upload per object path, and an end for
// uploads that nobody resumes.
import { randomBytes, randomUUID } from "node:crypto";
import { stat, utimes } from "node:fs/promises";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { unfinishedUploadTtlMs } from "../src/storage/tus.js";
import { env } from "./helpers.js";
import { smallBucket } from "./fixtures.js";

const endpoint = () => `${env.url}/storage/v1/upload/resumable`;
const limit = 1000;
let bucket: string;

beforeAll(async () => {
  bucket = await smallBucket(limit);
});

function headers(extra: Record<string, string> = {}): Record<string, string> {
  return {
    "Tus-Resumable": "1.0.0",
    authorization: `Bearer ${env.secrets.serviceRoleKey}`,
    apikey: env.secrets.serviceRoleKey,
    ...extra,
  };
}

function metadata(objectName: string): string {
  const b64 = (v: string) => Buffer.from(v).toString("base64");
  return `bucketName ${b64(bucket)},objectName ${b64(objectName)},contentType ${b64("audio/wav")}`;
}

/** Creates an upload with its first bytes; answers its address. */
async function create(objectName: string, length: Record<string, string>, first: Buffer): Promise<string> {
  const res = await fetch(endpoint(), {
    method: "POST",
    headers: headers({
      ...length,
      "Upload-Metadata": metadata(objectName),
      "Content-Type": "application/offset+octet-stream",
    }),
    body: new Uint8Array(first),
  });
  expect(res.status).toBe(201);
  return new URL(res.headers.get("location")!, env.url).toString();
}

async function head(address: string): Promise<Response> {
  return fetch(address, { method: "HEAD", headers: headers() });
}

function uploadFile(address: string): string {
  return join(env.storageDir, "main", "uploads", new URL(address).pathname.split("/").pop()!);
}

describe("resumable upload bounds", () => {
  it("holds a deferred length to the bucket limit on every PATCH", async () => {
    const address = await create(`a/${randomUUID()}.wav`, { "Upload-Defer-Length": "1" }, randomBytes(600));
    const patch = await fetch(address, {
      method: "PATCH",
      headers: headers({ "Upload-Offset": "600", "Content-Type": "application/offset+octet-stream" }),
      body: new Uint8Array(randomBytes(600)),
    });
    expect(patch.status).toBe(413);
    const offset = Number((await head(address)).headers.get("upload-offset"));
    expect(offset).toBeLessThanOrEqual(limit);
    expect((await stat(uploadFile(address))).size).toBeLessThanOrEqual(limit);
  });

  it("keeps one live upload per object path: a new creation replaces the unfinished one", async () => {
    const name = `b/${randomUUID()}.wav`;
    const first = await create(name, { "Upload-Length": "900" }, randomBytes(300));
    const second = await create(name, { "Upload-Length": "900" }, randomBytes(300));
    expect((await head(first)).status).toBe(404);
    await expect(stat(uploadFile(first))).rejects.toThrow();
    expect((await head(second)).status).toBe(200);
    // Creations at the same moment leave one of them.
    const together = await Promise.all(
      Array.from({ length: 4 }, () => create(name, { "Upload-Length": "900" }, randomBytes(300))),
    );
    const live = await Promise.all([second, ...together].map(async (a) => (await head(a)).status));
    expect(live.filter((status) => status === 200)).toHaveLength(1);
    // Another path keeps its own upload.
    const other = await create(`b/${randomUUID()}.wav`, { "Upload-Length": "900" }, randomBytes(300));
    expect((await head(other)).status).toBe(200);
    expect((await head([second, ...together][live.indexOf(200)]!)).status).toBe(200);
  });

  it("resumes an upload within a day of its last data and drops it after that", async () => {
    const within = await create(`c/${randomUUID()}.wav`, { "Upload-Length": "900" }, randomBytes(300));
    const hoursAgo = (h: number) => new Date(Date.now() - h * 3600_000);
    await utimes(uploadFile(within), hoursAgo(23), hoursAgo(23));
    expect((await head(within)).status).toBe(200);
    const late = await create(`c/${randomUUID()}.wav`, { "Upload-Length": "900" }, randomBytes(300));
    const past = new Date(Date.now() - unfinishedUploadTtlMs - 60_000);
    await utimes(uploadFile(late), past, past);
    expect((await head(late)).status).toBe(410);
    await expect(stat(uploadFile(late))).rejects.toThrow();
  });
});
