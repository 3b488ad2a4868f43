// Small helpers for node:http handlers.
import type { IncomingMessage, ServerResponse } from "node:http";
import { parseJson, type ParsedJson } from "./json.js";

export type Headers = Record<string, string>;

export function sendJson(res: ServerResponse, status: number, body: unknown, headers: Headers = {}): void {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    ...headers,
    "Content-Type": "application/json; charset=utf-8",
    "Content-Length": Buffer.byteLength(text),
  });
  res.end(text);
}

/** Sends a body that is already JSON text (as PostgreSQL built it). */
export function sendJsonText(res: ServerResponse, status: number, text: string, headers: Headers = {}): void {
  res.writeHead(status, {
    ...headers,
    "Content-Type": "application/json; charset=utf-8",
    "Content-Length": Buffer.byteLength(text),
  });
  res.end(text);
}

export function sendEmpty(res: ServerResponse, status: number, headers: Headers = {}): void {
  res.writeHead(status, headers);
  res.end();
}

export class BodyTooLarge extends Error {}

/**
 * Reads the body up to `limit` bytes. Past the limit the rest is read and dropped, so that the
 * refusal reaches the client instead of a reset connection (the server's request timeout still
 * ends a sender that never stops).
 */
export async function readBody(req: IncomingMessage, limit: number): Promise<Buffer> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of req) {
    const buf = chunk as Buffer;
    size += buf.length;
    if (size <= limit) chunks.push(buf);
  }
  if (size > limit) throw new BodyTooLarge(`body larger than ${limit} bytes`);
  return Buffer.concat(chunks);
}

export type JsonBody = ParsedJson;

export async function readJson(req: IncomingMessage, limit: number): Promise<JsonBody> {
  let text: string;
  try {
    text = (await readBody(req, limit)).toString("utf8");
  } catch (err) {
    return { ok: false, message: (err as Error).message };
  }
  if (text.trim() === "") return { ok: true, value: undefined };
  return parseJson(text);
}

export function header(req: IncomingMessage, name: string): string | undefined {
  const value = req.headers[name.toLowerCase()];
  return Array.isArray(value) ? value[0] : value;
}

export function clientAddress(req: IncomingMessage): string {
  return req.socket.remoteAddress ?? "unknown";
}
