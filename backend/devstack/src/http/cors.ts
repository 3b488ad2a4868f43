// CORS for the desktop app's custom scheme and the browser preview.
import type { IncomingMessage, ServerResponse } from "node:http";
import { header } from "./respond.js";

const allowHeaders = [
  "apikey",
  "authorization",
  "x-client-info",
  "x-supabase-api-version",
  "content-type",
  "accept",
  "accept-profile",
  "content-profile",
  "prefer",
  "range",
  "x-retry-count",
  "x-upsert",
  "cache-control",
  "x-metadata",
  "tus-resumable",
  "upload-length",
  "upload-metadata",
  "upload-offset",
  "upload-defer-length",
  "upload-concat",
  "x-http-method-override",
  "x-requested-with",
];

const exposeHeaders = [
  "X-Supabase-Api-Version",
  "Content-Range",
  "Content-Length",
  "Accept-Ranges",
  "Location",
  "Upload-Offset",
  "Upload-Length",
  "Upload-Metadata",
  "Upload-Expires",
  "Tus-Resumable",
  "Tus-Version",
  "Tus-Extension",
  "Tus-Max-Size",
];

export const corsAllowHeaders: readonly string[] = allowHeaders;
export const corsExposeHeaders: readonly string[] = exposeHeaders;

/** Adds the CORS headers when the request comes from an allowed origin. */
export function applyCors(req: IncomingMessage, res: ServerResponse, origins: readonly string[]): void {
  const origin = header(req, "origin");
  res.setHeader("Vary", "Origin");
  if (!origin || !origins.includes(origin)) return;
  res.setHeader("Access-Control-Allow-Origin", origin);
  res.setHeader("Access-Control-Expose-Headers", exposeHeaders.join(", "));
}

export function answerPreflight(req: IncomingMessage, res: ServerResponse, origins: readonly string[]): void {
  applyCors(req, res, origins);
  const origin = header(req, "origin");
  if (origin && origins.includes(origin)) {
    res.setHeader("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
    res.setHeader("Access-Control-Allow-Headers", allowHeaders.join(", "));
    res.setHeader("Access-Control-Max-Age", "600");
  }
  res.writeHead(204);
  res.end();
}
