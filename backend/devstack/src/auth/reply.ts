// Error replies in the form auth-js reads: code, error_code and msg plus the API version header.
import type { ServerResponse } from "node:http";
import { sendJson } from "../http/respond.js";

export const apiVersionHeader = { "X-Supabase-Api-Version": "2024-01-01" };

export function authError(
  res: ServerResponse,
  status: number,
  code: string,
  msg: string,
  extra: Record<string, unknown> = {},
): void {
  sendJson(res, status, { code, error_code: code, msg, ...extra }, apiVersionHeader);
}

export function authJson(res: ServerResponse, status: number, body: unknown): void {
  sendJson(res, status, body, apiVersionHeader);
}
