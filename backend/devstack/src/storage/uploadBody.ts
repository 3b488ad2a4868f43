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

// A body beyond the limit without a truthful Content-Length ends the connection.
function limited(limit: number): Transform {
  let size = 0;
  return new Transform({
    transform(chunk: Buffer, _encoding, done) {
      size += chunk.length;
      done(size > limit ? new UploadTooLarge("upload too large") : null, chunk);
    },
  });
}

export async function receiveUploadBody(
  req: IncomingMessage,
  target: string,
  limit: number,
  given: UploadBody,
): Promise<UploadBody> {
  if (given.mimeType !== "multipart/form-data") {
    await pipeline(req, limited(limit), createWriteStream(target));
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
      stored = pipeline(file, limited(limit), createWriteStream(target)).then(() => info.mimeType);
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
