// Resumable uploads at /storage/v1/upload/resumable. Each request is authorised by the caller's
// token and, at creation and completion, by the storage policies in the caller's role.
import { createHash, randomUUID } from "node:crypto";
import { link, readFile, readdir, rm, stat, writeFile } from "node:fs/promises";
import { join } from "node:path";
import type { IncomingMessage, ServerResponse } from "node:http";
import { Metadata, Server } from "@tus/server";
import { FileStore } from "@tus/file-store";
import type { Upload } from "@tus/utils";
import type { Context } from "../context.js";
import { bearerToken, type Claims } from "../jwt.js";
import { callerFromToken, hasValidKey } from "../http/caller.js";
import { applyCors } from "../http/cors.js";
import { header, sendJson } from "../http/respond.js";
import { validBucketName, validObjectName } from "./names.js";
import { checkBucketLimits, commitObject, fileMetadata, findBucket, mayWrite, tempDir } from "./objects.js";
import { sendStorageError, storageBody, storageErrors, type StorageError } from "./reply.js";

export const resumablePath = "/storage/v1/upload/resumable";
// As long as the hosted storage keeps an upload address: a paused upload resumed the next day
// goes on; one idle longer starts again, which the client does by itself on 404 or 410.
export const unfinishedUploadTtlMs = 24 * 3600_000;
const finishedUploadTtlMs = 3600_000;
const uploadId = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

type WebRequest = { headers: { get(name: string): string | null }; method: string };

function reject(err: StorageError): { status_code: number; body: string } {
  return { status_code: err.status, body: JSON.stringify(storageBody(err)) };
}

function ownerKey(claims: Claims): string {
  return typeof claims.sub === "string" ? claims.sub : `role:${claims.role}`;
}

export class ResumableUploads {
  private readonly store: FileStore;
  private readonly server: Server;
  private readonly uploadsDir: string;
  private sweepTimer: NodeJS.Timeout | undefined;
  private readonly pathTurns = new Map<string, Promise<void>>();

  constructor(private readonly ctx: Context) {
    this.uploadsDir = join(ctx.config.storageDir, "uploads");
    this.store = new FileStore({ directory: this.uploadsDir });
    this.server = new Server({
      path: resumablePath,
      datastore: this.store,
      maxSize: (req, id) => this.maxSizeOf(req as unknown as WebRequest, id),
      allowedOrigins: ctx.config.corsOrigins,
      allowedHeaders: [
        "apikey",
        "x-upsert",
        "x-client-info",
        "cache-control",
        "x-retry-count",
        "x-supabase-api-version",
      ],
      namingFunction: () => randomUUID(),
      // Ids are the UUIDs named above; nothing else may reach the file store as a path.
      getFileIdFromRequest: (_req, lastPath) => (lastPath && uploadId.test(lastPath) ? lastPath : undefined),
      onUploadCreate: (req, upload) => this.onCreate(req as unknown as WebRequest, upload),
      onIncomingRequest: (req, id) => this.onIncoming(req as unknown as WebRequest, id),
      onUploadFinish: async (req, upload) => {
        await this.finish(req as unknown as WebRequest, upload);
        return {};
      },
    });
  }

  /** Key and token checks before the protocol handler; the hooks check the policies. */
  async handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    if (req.method !== "OPTIONS") {
      if (!hasValidKey(this.ctx, req)) {
        applyCors(req, res, this.ctx.config.corsOrigins);
        return sendStorageError(res, storageErrors.noApiKey());
      }
      const caller = await callerFromToken(this.ctx, bearerToken(req.headers.authorization));
      if (!caller.ok) {
        applyCors(req, res, this.ctx.config.corsOrigins);
        return sendJson(res, 401, {
          statusCode: "401",
          code: "InvalidJWT",
          error: "Unauthorized",
          message: caller.message,
        });
      }
    }
    await this.inTurn(req, () => this.server.handle(req, res));
  }

  private async claimsOf(req: WebRequest): Promise<Claims> {
    const caller = await callerFromToken(this.ctx, bearerToken(req.headers.get("authorization")));
    if (!caller.ok)
      throw reject({ status: 401, code: "InvalidJWT", error: "Unauthorized", message: caller.message });
    return caller.claims;
  }

  private async onCreate(
    req: WebRequest,
    upload: Upload,
  ): Promise<{ metadata: Record<string, string | null> }> {
    const claims = await this.claimsOf(req);
    const meta = upload.metadata ?? {};
    const bucketName = meta.bucketName ?? "";
    const objectName = meta.objectName ?? "";
    if (!validBucketName(bucketName))
      throw reject(storageErrors.invalidRequest("bucketName is missing or invalid"));
    if (!validObjectName(objectName)) throw reject(storageErrors.invalidKey(objectName));
    const bucket = await findBucket(this.ctx, bucketName);
    if (!bucket) throw reject(storageErrors.noSuchBucket());
    const contentType = meta.contentType || "application/octet-stream";
    const limits = checkBucketLimits(bucket, upload.size ?? 0, contentType);
    if (limits) throw reject(limits);
    const upsert = (req.headers.get("x-upsert") ?? "").toLowerCase() === "true";
    const refused = await mayWrite(this.ctx, claims, {
      bucket: bucketName,
      name: objectName,
      upsert,
      metadata: {},
    });
    if (refused) throw reject(refused);
    await this.replaceLiveUpload(bucketName, objectName, upload.id);
    return {
      metadata: {
        ...meta,
        bucketName,
        objectName,
        contentType,
        upsert: String(upsert),
        owner: ownerKey(claims),
      },
    };
  }

  private async onIncoming(req: WebRequest, id: string): Promise<void> {
    if (req.method === "POST" || req.method === "OPTIONS") return;
    const claims = await this.claimsOf(req);
    const upload = await this.store.getUpload(id);
    if (upload.metadata?.owner !== ownerKey(claims)) {
      throw reject(storageErrors.unauthorized("This upload belongs to another user"));
    }
    if (await this.expire(id)) {
      throw reject({ status: 410, code: "Gone", error: "Gone", message: "The upload has expired" });
    }
    // A completed upload whose object could not be stored is retried when the client resumes.
    if (
      req.method === "HEAD" &&
      upload.size !== undefined &&
      upload.offset === upload.size &&
      !(await this.isDone(id))
    ) {
      await this.finish(req, upload);
    }
  }

  private doneMarker(id: string): string {
    return join(this.uploadsDir, `${id}.done`);
  }

  private async isDone(id: string): Promise<boolean> {
    try {
      await stat(this.doneMarker(id));
      return true;
    } catch {
      return false;
    }
  }

  /** Links the finished file into place and writes the object row in the caller's role. */
  private async finish(req: WebRequest, upload: Upload): Promise<void> {
    const claims = await this.claimsOf(req);
    const meta = upload.metadata ?? {};
    const bucket = await findBucket(this.ctx, meta.bucketName ?? "");
    if (!bucket) throw reject(storageErrors.noSuchBucket());
    const temp = join(tempDir(this.ctx), randomUUID());
    await link(join(this.uploadsDir, upload.id), temp);
    try {
      const metadata = await fileMetadata(
        temp,
        meta.contentType ?? "application/octet-stream",
        meta.cacheControl ?? "3600",
      );
      const limits = checkBucketLimits(
        bucket,
        Number(metadata.size),
        meta.contentType ?? "application/octet-stream",
      );
      if (limits) throw reject(limits);
      const written = await commitObject(
        this.ctx,
        claims,
        { bucket: bucket.id, name: meta.objectName ?? "", upsert: meta.upsert === "true", metadata },
        temp,
      );
      if (!written.ok) throw reject(written.error);
      await writeFile(this.doneMarker(upload.id), "");
    } finally {
      await rm(temp, { force: true });
    }
  }

  /**
   * The largest upload this request may write: the bucket's limit, read from the creation's
   * metadata or from the stored upload, so that a deferred length cannot outgrow it either.
   */
  private async maxSizeOf(req: WebRequest, id: string | null): Promise<number> {
    let bucketName: string | undefined;
    if (req.method === "POST") {
      try {
        bucketName = Metadata.parse(req.headers.get("upload-metadata") ?? undefined)?.bucketName ?? undefined;
      } catch {
        bucketName = undefined;
      }
    } else if (id) {
      bucketName = (await this.store.getUpload(id).catch(() => undefined))?.metadata?.bucketName ?? undefined;
    }
    const bucket =
      bucketName && validBucketName(bucketName) ? await findBucket(this.ctx, bucketName) : undefined;
    const bucketLimit = bucket?.file_size_limit ? Number(bucket.file_size_limit) : Infinity;
    return Math.min(this.ctx.config.maxUploadBytes, bucketLimit);
  }

  /** Records of the live upload per object path, named by a digest (no request text as a path). */
  private pathRecord(bucket: string, name: string): string {
    const digest = createHash("sha256").update(bucket).update("\0").update(name).digest("hex");
    return join(this.uploadsDir, `${digest}.path`);
  }

  /** One live upload per object path: a new creation drops the unfinished one before it. */
  private async replaceLiveUpload(bucket: string, name: string, id: string): Promise<void> {
    const record = this.pathRecord(bucket, name);
    const previous = (await readFile(record, "utf8").catch(() => "")).trim();
    if (uploadId.test(previous) && previous !== id && !(await this.isDone(previous))) {
      await this.store.remove(previous).catch(() => undefined);
    }
    await writeFile(record, id);
  }

  /**
   * Creations for one object path take turns, each until its answer is sent, so that the one
   * before is on the disk when the next replaces it.
   */
  private inTurn(req: IncomingMessage, run: () => Promise<void>): Promise<void> {
    if (req.method !== "POST") return run();
    let meta: Record<string, string | null> | undefined;
    try {
      meta = Metadata.parse(header(req, "upload-metadata"));
    } catch {
      return run();
    }
    if (!meta?.bucketName || !meta.objectName) return run();
    const key = this.pathRecord(meta.bucketName, meta.objectName);
    const turn = (this.pathTurns.get(key) ?? Promise.resolve()).then(run);
    const settled = turn.catch(() => undefined);
    this.pathTurns.set(key, settled);
    void settled.then(() => {
      if (this.pathTurns.get(key) === settled) this.pathTurns.delete(key);
    });
    return turn;
  }

  /** Removes an upload past its time; true when it was removed. */
  private async expire(id: string, now = Date.now()): Promise<boolean> {
    const info = await stat(join(this.uploadsDir, id)).catch(() => undefined);
    if (!info) return false;
    const ttl = (await this.isDone(id)) ? finishedUploadTtlMs : unfinishedUploadTtlMs;
    if (now - info.mtimeMs <= ttl) return false;
    await this.store.remove(id).catch(() => undefined);
    await rm(this.doneMarker(id), { force: true });
    return true;
  }

  /** Drops finished uploads after an hour and unfinished ones a day after their last data. */
  async sweep(now = Date.now()): Promise<void> {
    let names: string[];
    try {
      names = await readdir(this.uploadsDir);
    } catch {
      return;
    }
    for (const name of names) {
      if (uploadId.test(name)) await this.expire(name, now);
    }
    for (const name of names.filter((n) => n.endsWith(".path"))) {
      const record = join(this.uploadsDir, name);
      const id = (await readFile(record, "utf8").catch(() => "")).trim();
      const live = uploadId.test(id) && (await stat(join(this.uploadsDir, id)).catch(() => undefined));
      if (!live) await rm(record, { force: true });
    }
  }

  startSweeping(): void {
    this.sweepTimer = setInterval(() => void this.sweep(), 10 * 60_000);
    this.sweepTimer.unref();
  }

  stop(): void {
    if (this.sweepTimer) clearInterval(this.sweepTimer);
  }
}
