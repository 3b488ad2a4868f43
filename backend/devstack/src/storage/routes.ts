// /storage/v1/object: signed addresses, downloads, removal and plain uploads.
import type { IncomingMessage, ServerResponse } from "node:http";
import { rm } from "node:fs/promises";
import { join } from "node:path";
import { randomUUID } from "node:crypto";
import type { Context } from "../context.js";
import { signToken, verifyToken, type Claims } from "../jwt.js";
import { callerFromRequest, hasValidKey } from "../http/caller.js";
import { header, readJson, sendJson } from "../http/respond.js";
import { sendStorageError, storageErrors, type StorageError } from "./reply.js";
import { splitBucketPath, validBucketName, validObjectName } from "./names.js";
import {
  anyObject,
  checkBucketLimits,
  commitObject,
  fileMetadata,
  findBucket,
  objectFile,
  removeObjects,
  tempDir,
  visibleObject,
} from "./objects.js";
import { serveObject } from "./serve.js";
import { receiveUploadBody, UploadTooLarge, UploadWithoutFile, type UploadBody } from "./uploadBody.js";

// The app signs stems and mixes for 300 s; a longer-lived address is a leak that outlives the
// membership that allowed it.
export const maxSignSeconds = 300;

function objectUrlClaim(bucket: string, name: string): string {
  return `${bucket}/${name}`;
}

type Target = { bucket: string; name: string };

function parseTarget(rest: string): Target | StorageError {
  let decoded: string;
  try {
    decoded = decodeURIComponent(rest);
  } catch {
    return storageErrors.invalidKey(rest);
  }
  const target = splitBucketPath(decoded);
  if (!target || !validBucketName(target.bucket))
    return storageErrors.invalidRequest("Invalid bucket or object path");
  if (!validObjectName(target.name)) return storageErrors.invalidKey(target.name);
  return target;
}

function isError(value: unknown): value is StorageError {
  return typeof value === "object" && value !== null && "status" in value && "code" in value;
}

async function requireCaller(
  ctx: Context,
  req: IncomingMessage,
  res: ServerResponse,
): Promise<Claims | undefined> {
  const caller = await callerFromRequest(ctx, req);
  if (caller.ok) return caller.claims;
  sendJson(res, 401, {
    statusCode: "401",
    code: "InvalidJWT",
    error: "Unauthorized",
    message: caller.message,
  });
  return undefined;
}

async function createSignedUrl(ctx: Context, req: IncomingMessage, res: ServerResponse, target: Target) {
  const claims = await requireCaller(ctx, req, res);
  if (!claims) return;
  const body = await readJson(req, 64 * 1024);
  const expiresIn = body.ok ? (body.value as Record<string, unknown> | undefined)?.expiresIn : undefined;
  if (
    typeof expiresIn !== "number" ||
    !Number.isInteger(expiresIn) ||
    expiresIn < 1 ||
    expiresIn > maxSignSeconds
  ) {
    return sendStorageError(
      res,
      storageErrors.invalidRequest(`expiresIn must be a whole number of seconds from 1 to ${maxSignSeconds}`),
    );
  }
  if (!(await findBucket(ctx, target.bucket))) return sendStorageError(res, storageErrors.noSuchBucket());
  if (!(await visibleObject(ctx, claims, target.bucket, target.name)))
    return sendStorageError(res, storageErrors.noSuchKey());
  const { token } = await signToken(
    ctx.config.secrets.jwtSecret,
    { url: objectUrlClaim(target.bucket, target.name) },
    expiresIn,
  );
  sendJson(res, 200, { signedURL: `/object/sign/${target.bucket}/${target.name}?token=${token}` });
}

async function downloadSigned(
  ctx: Context,
  req: IncomingMessage,
  res: ServerResponse,
  target: Target,
  url: URL,
) {
  const token = url.searchParams.get("token");
  if (!token) return sendStorageError(res, storageErrors.invalidJwt("Missing token"));
  const verified = await verifyToken(ctx.config.secrets.jwtSecret, token);
  if (!verified.ok) {
    return sendStorageError(
      res,
      storageErrors.invalidJwt(verified.error.kind === "expired" ? "jwt expired" : "invalid signature"),
    );
  }
  if (verified.payload.url !== objectUrlClaim(target.bucket, target.name)) {
    return sendStorageError(res, storageErrors.invalidJwt("Invalid signature for this object"));
  }
  const row = await anyObject(ctx, target.bucket, target.name);
  if (!row) return sendStorageError(res, storageErrors.noSuchKey());
  await serveObject(req, res, row, objectFile(ctx, target.bucket, target.name));
}

async function downloadAuthenticated(
  ctx: Context,
  req: IncomingMessage,
  res: ServerResponse,
  target: Target,
) {
  const claims = await requireCaller(ctx, req, res);
  if (!claims) return;
  const row = await visibleObject(ctx, claims, target.bucket, target.name);
  if (!row) return sendStorageError(res, storageErrors.noSuchKey());
  await serveObject(req, res, row, objectFile(ctx, target.bucket, target.name));
}

async function downloadPublic(ctx: Context, req: IncomingMessage, res: ServerResponse, target: Target) {
  const bucket = await findBucket(ctx, target.bucket);
  if (!bucket?.public) return sendStorageError(res, storageErrors.noSuchBucket());
  const row = await anyObject(ctx, target.bucket, target.name);
  if (!row) return sendStorageError(res, storageErrors.noSuchKey());
  await serveObject(req, res, row, objectFile(ctx, target.bucket, target.name));
}

async function removeByPrefixes(ctx: Context, req: IncomingMessage, res: ServerResponse, bucket: string) {
  const claims = await requireCaller(ctx, req, res);
  if (!claims) return;
  const body = await readJson(req, 1024 * 1024);
  const prefixes = body.ok ? (body.value as Record<string, unknown> | undefined)?.prefixes : undefined;
  if (
    !Array.isArray(prefixes) ||
    prefixes.length === 0 ||
    prefixes.length > 1000 ||
    !prefixes.every((p) => typeof p === "string")
  ) {
    return sendStorageError(
      res,
      storageErrors.invalidRequest("prefixes must be a non-empty list of object names"),
    );
  }
  const names = prefixes as string[];
  const bad = names.find((n) => !validObjectName(n));
  if (bad !== undefined) return sendStorageError(res, storageErrors.invalidKey(bad));
  if (!(await findBucket(ctx, bucket))) return sendStorageError(res, storageErrors.noSuchBucket());
  const rows = await removeObjects(ctx, claims, bucket, names);
  sendJson(res, 200, rows);
}

async function upload(
  ctx: Context,
  req: IncomingMessage,
  res: ServerResponse,
  target: Target,
  upsert: boolean,
) {
  const claims = await requireCaller(ctx, req, res);
  if (!claims) return;
  const bucket = await findBucket(ctx, target.bucket);
  if (!bucket) return sendStorageError(res, storageErrors.noSuchBucket());
  const mimeType =
    (header(req, "content-type") ?? "application/octet-stream").split(";")[0]?.trim() ??
    "application/octet-stream";
  const limit = Math.min(
    ctx.config.maxUploadBytes,
    bucket.file_size_limit ? Number(bucket.file_size_limit) : Infinity,
  );
  // A form's own type and length are not the object's: it is checked once received.
  if (mimeType !== "multipart/form-data") {
    const declared = Number(header(req, "content-length") ?? "0");
    const early = checkBucketLimits(bucket, declared, mimeType);
    if (early) return sendStorageError(res, early);
    if (declared > limit) return sendStorageError(res, storageErrors.tooLarge());
  }
  const temp = join(tempDir(ctx), randomUUID());
  try {
    let body: UploadBody;
    try {
      body = await receiveUploadBody(req, temp, limit, {
        mimeType,
        cacheControl: header(req, "cache-control") ?? "3600",
      });
    } catch (error) {
      if (error instanceof UploadWithoutFile)
        return sendStorageError(res, storageErrors.invalidRequest("the form holds no file"));
      // A body without a truthful length is stored up to the limit and its rest dropped.
      if (error instanceof UploadTooLarge) return sendStorageError(res, storageErrors.tooLarge());
      throw error;
    }
    const metadata = await fileMetadata(temp, body.mimeType, body.cacheControl);
    const limits = checkBucketLimits(bucket, Number(metadata.size), body.mimeType);
    if (limits) return sendStorageError(res, limits);
    const written = await commitObject(
      ctx,
      claims,
      { bucket: target.bucket, name: target.name, upsert, metadata },
      temp,
    );
    if (!written.ok) return sendStorageError(res, written.error);
    sendJson(res, 200, { Key: `${target.bucket}/${target.name}`, Id: written.id });
  } finally {
    await rm(temp, { force: true });
  }
}

export async function handleStorageObject(
  ctx: Context,
  req: IncomingMessage,
  res: ServerResponse,
  rest: string,
  url: URL,
): Promise<void> {
  const method = req.method ?? "GET";
  const read = method === "GET" || method === "HEAD";
  // Signed and public addresses are fetched as they are (by the player, the native core);
  // everything else needs the key, as on every other route.
  const keyless = read && (rest.startsWith("sign/") || rest.startsWith("public/"));
  if (!keyless && !hasValidKey(ctx, req)) return sendStorageError(res, storageErrors.noApiKey());
  const withTarget = async (prefix: string, fn: (t: Target) => Promise<void>) => {
    const target = parseTarget(rest.slice(prefix.length));
    if (isError(target)) return sendStorageError(res, target);
    return fn(target);
  };
  if (rest.startsWith("sign/")) {
    if (method === "POST") return withTarget("sign/", (t) => createSignedUrl(ctx, req, res, t));
    if (read) return withTarget("sign/", (t) => downloadSigned(ctx, req, res, t, url));
  } else if (rest.startsWith("authenticated/") && read) {
    return withTarget("authenticated/", (t) => downloadAuthenticated(ctx, req, res, t));
  } else if (rest.startsWith("public/") && read) {
    return withTarget("public/", (t) => downloadPublic(ctx, req, res, t));
  } else if (method === "DELETE" && !rest.includes("/")) {
    if (!validBucketName(rest)) return sendStorageError(res, storageErrors.noSuchBucket());
    return removeByPrefixes(ctx, req, res, rest);
  } else if (read) {
    return withTarget("", (t) => downloadAuthenticated(ctx, req, res, t));
  } else if (method === "POST" || method === "PUT") {
    const upsert = method === "PUT" || header(req, "x-upsert") === "true";
    return withTarget("", (t) => upload(ctx, req, res, t, upsert));
  }
  sendStorageError(res, { status: 404, code: "NotFound", error: "not_found", message: "Route not found" });
}
