// Sends an object file, honouring a single byte range.
import type { IncomingMessage, ServerResponse } from "node:http";
import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import { pipeline } from "node:stream/promises";
import { header } from "../http/respond.js";
import type { ObjectRow } from "./objects.js";
import { sendStorageError, storageErrors } from "./reply.js";

type Range = { start: number; end: number } | "unsatisfiable" | undefined;

export function parseRange(text: string | undefined, size: number): Range {
  if (!text) return undefined;
  const m = /^bytes=(\d*)-(\d*)$/.exec(text.trim());
  if (!m || (m[1] === "" && m[2] === "")) return undefined;
  let start: number;
  let end: number;
  if (m[1] === "") {
    const suffix = Number(m[2]);
    if (suffix === 0) return "unsatisfiable";
    start = Math.max(0, size - suffix);
    end = size - 1;
  } else {
    start = Number(m[1]);
    end = m[2] === "" ? size - 1 : Math.min(Number(m[2]), size - 1);
  }
  if (start >= size || start > end) return "unsatisfiable";
  return { start, end };
}

/**
 * Audio, JSON and images (but SVG, which may carry scripts) are shown inline; anything else is
 * only ever saved, so an uploaded page never runs on this origin.
 */
export function servedInline(mimeType: string): boolean {
  const type = (mimeType.split(";")[0] ?? "").trim().toLowerCase();
  if (type === "application/json") return true;
  if (type.startsWith("image/")) return type !== "image/svg+xml";
  return type.startsWith("audio/");
}

export async function serveObject(
  req: IncomingMessage,
  res: ServerResponse,
  row: ObjectRow,
  file: string,
): Promise<void> {
  let size: number;
  try {
    size = (await stat(file)).size;
  } catch {
    return sendStorageError(res, storageErrors.noSuchKey());
  }
  const meta = row.metadata ?? {};
  const mimeType = typeof meta.mimetype === "string" ? meta.mimetype : "application/octet-stream";
  const headers: Record<string, string | number> = {
    "Content-Type": mimeType,
    "X-Content-Type-Options": "nosniff",
    "Accept-Ranges": "bytes",
    "Cache-Control": typeof meta.cacheControl === "string" ? meta.cacheControl : "no-cache",
    "Last-Modified": row.updated_at.toUTCString(),
  };
  if (typeof meta.eTag === "string") headers.ETag = meta.eTag;
  if (!servedInline(mimeType)) {
    const base = row.name.split("/").pop() ?? "download";
    headers["Content-Disposition"] = `attachment; filename*=UTF-8''${encodeURIComponent(base)}`;
  }
  const range = parseRange(header(req, "range"), size);
  if (range === "unsatisfiable") {
    res.writeHead(416, { ...headers, "Content-Range": `bytes */${size}` });
    return void res.end();
  }
  const status = range ? 206 : 200;
  const start = range?.start ?? 0;
  const end = range?.end ?? size - 1;
  if (range) headers["Content-Range"] = `bytes ${start}-${end}/${size}`;
  headers["Content-Length"] = size === 0 ? 0 : end - start + 1;
  res.writeHead(status, headers);
  if (req.method === "HEAD" || size === 0) return void res.end();
  try {
    await pipeline(createReadStream(file, { start, end }), res);
  } catch {
    res.destroy();
  }
}
