// The body of a plain upload into a file: raw bytes, or (as supabase-js sends a Blob or File) a
// multipart form whose first file part is the object and whose "cacheControl" field is its
// cache header, as the real storage service reads it.
import type { IncomingMessage } from "node:http";
import { createWriteStream } from "node:fs";
import { Readable, Transform } from "node:stream";
import { pipeline } from "node:stream/promises";
import busboy from "busboy";

export interface UploadBody {
  mimeType: string;
  cacheControl: string;
}

export class UploadTooLarge extends Error {}
export class UploadWithoutFile extends Error {}

// Counts the bytes and passes them on up to the limit; past it, the rest is read and dropped.
// Failing the stream instead would destroy its source: the request's socket (the refusal never
// reaches the client) or busboy's file stream (busboy then waits for it forever).
function limited(limit: number): { stream: Transform; exceeded: () => boolean } {
  let size = 0;
  const stream = new Transform({
    transform(chunk: Buffer, _encoding, done) {
      size += chunk.length;
      done(null, size > limit ? undefined : chunk);
    },
  });
  return { stream, exceeded: () => size > limit };
}

/** Writes `source` into `target`; throws `UploadTooLarge` once all of a body past the limit is read. */
async function store(source: Readable, target: string, limit: number): Promise<void> {
  const counter = limited(limit);
  await pipeline(source, counter.stream, createWriteStream(target));
  if (counter.exceeded()) throw new UploadTooLarge("upload too large");
}

export async function receiveUploadBody(
  req: IncomingMessage,
  target: string,
  limit: number,
  given: UploadBody,
): Promise<UploadBody> {
  if (given.mimeType !== "multipart/form-data") {
    await store(req, target, limit);
    return given;
  }
  return receiveMultipart(req, target, limit, given.cacheControl);
}

function receiveMultipart(
  req: IncomingMessage,
  target: string,
  limit: number,
  cacheControl: string,
): Promise<UploadBody> {
  return new Promise<UploadBody>((resolve, reject) => {
    const form = busboy({ headers: req.headers, limits: { files: 1, fileSize: limit + 1 } });
    const fields: Record<string, string> = {};
    let stored: Promise<string> | undefined;
    form.on("field", (name: string, value: string) => {
      fields[name] = value;
    });
    form.on("file", (_name: string, file: Readable, info: { mimeType: string }) => {
      if (stored) {
        file.resume();
        return;
      }
      stored = store(file, target, limit).then(() => info.mimeType);
      stored.catch(() => undefined);
    });
    form.on("error", reject);
    form.on("close", () => {
      if (!stored) return reject(new UploadWithoutFile("no file in the form"));
      stored.then(
        (mimeType) =>
          resolve({
            mimeType: mimeType || "application/octet-stream",
            cacheControl: fields.cacheControl ?? cacheControl,
          }),
        reject,
      );
    });
    req.pipe(form);
  });
}
