// PostgREST's error body and its mapping of PostgreSQL error codes to HTTP statuses.
import type { ServerResponse } from "node:http";
import { sendJson } from "../http/respond.js";
import { isPgError } from "../db.js";

export type RestError = {
  status: number;
  code: string;
  message: string;
  details: string | null;
  hint: string | null;
};

export function restError(
  status: number,
  code: string,
  message: string,
  details: string | null = null,
  hint: string | null = null,
): RestError {
  return { status, code, message, details, hint };
}

export function sendRestError(res: ServerResponse, err: RestError): void {
  sendJson(res, err.status, { code: err.code, details: err.details, hint: err.hint, message: err.message });
}

export function statusForSqlState(code: string, authenticated: boolean): number {
  if (/^PT\d{3}$/.test(code)) return Number(code.slice(2));
  if (code === "42501") return authenticated ? 403 : 401;
  const exact: Record<string, number> = {
    "23503": 409,
    "23505": 409,
    "25006": 405,
    P0001: 400,
    "42883": 404,
    "42P01": 404,
  };
  const status = exact[code];
  if (status) return status;
  const byClass: Record<string, number> = {
    "08": 503,
    "09": 500,
    "0L": 403,
    "0P": 403,
    "25": 500,
    "28": 403,
    "2D": 500,
    "38": 500,
    "39": 500,
    "3B": 500,
    "40": 500,
    "53": 503,
    "54": 413,
    "55": 500,
    "57": 500,
    "58": 500,
    F0: 500,
    HV: 500,
    P0: 500,
    XX: 500,
  };
  return byClass[code.slice(0, 2)] ?? 400;
}

/** Turns a database error into PostgREST's reply; anything else becomes a 500 without details. */
export function fromDatabaseError(err: unknown, authenticated: boolean): RestError {
  if (isPgError(err) && err.code) {
    return restError(
      statusForSqlState(err.code, authenticated),
      err.code,
      err.message,
      err.detail ?? null,
      err.hint ?? null,
    );
  }
  return restError(500, "PGRST000", "Interner Fehler des lokalen Servers.");
}
