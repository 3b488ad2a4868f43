// Error bodies in the shape storage-js reads (statusCode, code, error, message).
import type { ServerResponse } from "node:http";
import { sendJson } from "../http/respond.js";

export type StorageError = { status: number; code: string; error: string; message: string };

export const storageErrors = {
  noSuchKey: (): StorageError => ({
    status: 404,
    code: "NoSuchKey",
    error: "not_found",
    message: "Object not found",
  }),
  noSuchBucket: (): StorageError => ({
    status: 404,
    code: "NoSuchBucket",
    error: "Bucket not found",
    message: "Bucket not found",
  }),
  invalidKey: (name: string): StorageError => ({
    status: 400,
    code: "InvalidKey",
    error: "Invalid Input",
    message: `Invalid key: ${name}`,
  }),
  noApiKey: (): StorageError => ({
    status: 401,
    code: "no_api_key",
    error: "Unauthorized",
    message: "Invalid API key",
  }),
  invalidJwt: (message: string): StorageError => ({
    status: 400,
    code: "InvalidJWT",
    error: "InvalidJWT",
    message,
  }),
  unauthorized: (message: string): StorageError => ({
    status: 403,
    code: "AccessDenied",
    error: "Unauthorized",
    message,
  }),
  duplicate: (): StorageError => ({
    status: 409,
    code: "Duplicate",
    error: "Duplicate",
    message: "The resource already exists",
  }),
  tooLarge: (): StorageError => ({
    status: 413,
    code: "EntityTooLarge",
    error: "Payload too large",
    message: "The object exceeded the maximum allowed size",
  }),
  mimeType: (type: string): StorageError => ({
    status: 415,
    code: "InvalidMimeType",
    error: "invalid_mime_type",
    message: `mime type ${type} is not supported`,
  }),
  invalidRequest: (message: string): StorageError => ({
    status: 400,
    code: "InvalidRequest",
    error: "Invalid Input",
    message,
  }),
  internal: (): StorageError => ({
    status: 500,
    code: "InternalError",
    error: "internal",
    message: "Interner Fehler des lokalen Servers.",
  }),
};

export function storageBody(err: StorageError): Record<string, string> {
  return { statusCode: String(err.status), code: err.code, error: err.error, message: err.message };
}

export function sendStorageError(res: ServerResponse, err: StorageError): void {
  sendJson(res, err.status, storageBody(err));
}
