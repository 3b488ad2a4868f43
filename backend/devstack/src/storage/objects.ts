// Object rows (written in the caller's role, so storage policies decide) and their files.
import { createHash, randomUUID } from "node:crypto";
import { createReadStream } from "node:fs";
import { mkdir, rename, rm, stat } from "node:fs/promises";
import { join } from "node:path";
import type { Context } from "../context.js";
import { isPgError, type Tx } from "../db.js";
import type { Claims } from "../jwt.js";
import { storageErrors, type StorageError } from "./reply.js";

export type Bucket = {
  id: string;
  public: boolean;
  file_size_limit: string | null;
  allowed_mime_types: string[] | null;
};

export type ObjectRow = {
  id: string;
  bucket_id: string;
  name: string;
  owner: string | null;
  metadata: Record<string, unknown> | null;
  created_at: Date;
  updated_at: Date;
  last_accessed_at: Date | null;
};

const objectColumns = "id, bucket_id, name, owner, metadata, created_at, updated_at, last_accessed_at";

export function objectsDir(ctx: Context): string {
  return join(ctx.config.storageDir, "objects");
}

export function tempDir(ctx: Context): string {
  return join(ctx.config.storageDir, "tmp");
}

/** Files are named by a digest of bucket and name, so no request text becomes a path. */
export function objectFile(ctx: Context, bucket: string, name: string): string {
  const id = createHash("sha256").update(bucket).update("\0").update(name).digest("hex");
  return join(objectsDir(ctx), id.slice(0, 2), id);
}

export async function findBucket(ctx: Context, id: string): Promise<Bucket | undefined> {
  const { rows } = await ctx.db.asService((tx) =>
    tx.query<Bucket>(
      "select id, public, file_size_limit::text, allowed_mime_types from storage.buckets where id = $1",
      [id],
    ),
  );
  return rows[0];
}

export async function visibleObject(
  ctx: Context,
  claims: Claims,
  bucket: string,
  name: string,
): Promise<ObjectRow | undefined> {
  const { rows } = await ctx.db.asClaims(claims, (tx) =>
    tx.query<ObjectRow>(`select ${objectColumns} from storage.objects where bucket_id = $1 and name = $2`, [
      bucket,
      name,
    ]),
  );
  return rows[0];
}

export async function anyObject(ctx: Context, bucket: string, name: string): Promise<ObjectRow | undefined> {
  return visibleObject(ctx, { role: "service_role" }, bucket, name);
}

/** Checks size and media type against the bucket's limits. */
export function checkBucketLimits(bucket: Bucket, size: number, mimeType: string): StorageError | undefined {
  if (bucket.file_size_limit !== null && size > Number(bucket.file_size_limit))
    return storageErrors.tooLarge();
  const allowed = bucket.allowed_mime_types;
  if (allowed && allowed.length > 0) {
    const ok = allowed.some((pattern) =>
      pattern.endsWith("/*") ? mimeType.startsWith(pattern.slice(0, -1)) : pattern === mimeType,
    );
    if (!ok) return storageErrors.mimeType(mimeType);
  }
  return undefined;
}

export type WriteRequest = {
  bucket: string;
  name: string;
  upsert: boolean;
  metadata: Record<string, unknown>;
};

function ownerOf(claims: Claims): string | null {
  return typeof claims.sub === "string" ? claims.sub : null;
}

async function writeRow(tx: Tx, claims: Claims, w: WriteRequest): Promise<string> {
  const conflict = w.upsert
    ? ` on conflict (bucket_id, name) do update set metadata = excluded.metadata, owner = excluded.owner,
          owner_id = excluded.owner_id, version = excluded.version, updated_at = now(), last_accessed_at = now()`
    : "";
  const { rows } = await tx.query<{ id: string }>(
    `insert into storage.objects (bucket_id, name, owner, owner_id, metadata, version)
     values ($1, $2, $3, $4, $5, $6)${conflict} returning id`,
    [w.bucket, w.name, ownerOf(claims), ownerOf(claims), JSON.stringify(w.metadata), randomUUID()],
  );
  return rows[0]?.id ?? "";
}

function writeError(err: unknown): StorageError {
  if (isPgError(err)) {
    if (err.code === "23505") return storageErrors.duplicate();
    if (err.code === "42501") return storageErrors.unauthorized("new row violates row-level security policy");
    if (err.code === "23503") return storageErrors.noSuchBucket();
  }
  return storageErrors.internal();
}

/** Runs the row write and rolls it back: does the caller's policy allow this upload? */
export async function mayWrite(
  ctx: Context,
  claims: Claims,
  w: WriteRequest,
): Promise<StorageError | undefined> {
  try {
    await ctx.db.asClaims(claims, (tx) => writeRow(tx, claims, w), { rollback: true });
    return undefined;
  } catch (err) {
    return writeError(err);
  }
}

/** Writes the row and moves the finished file into place in the same transaction. */
export async function commitObject(
  ctx: Context,
  claims: Claims,
  w: WriteRequest,
  sourceFile: string,
): Promise<{ ok: true; id: string } | { ok: false; error: StorageError }> {
  const target = objectFile(ctx, w.bucket, w.name);
  try {
    const id = await ctx.db.asClaims(claims, async (tx) => {
      const rowId = await writeRow(tx, claims, w);
      await mkdir(join(target, ".."), { recursive: true });
      await rename(sourceFile, target);
      return rowId;
    });
    return { ok: true, id };
  } catch (err) {
    return { ok: false, error: writeError(err) };
  }
}

export async function fileMetadata(
  file: string,
  mimeType: string,
  cacheControl: string,
): Promise<Record<string, unknown>> {
  const info = await stat(file);
  const hash = createHash("md5");
  for await (const chunk of createReadStream(file)) hash.update(chunk as Buffer);
  return {
    eTag: `"${hash.digest("hex")}"`,
    size: info.size,
    mimetype: mimeType,
    cacheControl: /^\d+$/.test(cacheControl) ? `max-age=${cacheControl}` : cacheControl,
    lastModified: new Date().toISOString(),
    contentLength: info.size,
    httpStatusCode: 200,
  };
}

/** Deletes the rows the caller's policies allow, then their files. */
export async function removeObjects(
  ctx: Context,
  claims: Claims,
  bucket: string,
  names: string[],
): Promise<ObjectRow[]> {
  const { rows } = await ctx.db.asClaims(claims, (tx) =>
    tx.query<ObjectRow>(
      `delete from storage.objects where bucket_id = $1 and name = any($2) returning ${objectColumns}`,
      [bucket, names],
    ),
  );
  await Promise.all(rows.map((r) => rm(objectFile(ctx, bucket, r.name), { force: true })));
  return rows;
}

export async function prepareDirs(ctx: Context): Promise<void> {
  await mkdir(objectsDir(ctx), { recursive: true });
  await mkdir(tempDir(ctx), { recursive: true });
  await mkdir(join(ctx.config.storageDir, "uploads"), { recursive: true });
}
