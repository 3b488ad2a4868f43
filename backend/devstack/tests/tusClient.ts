// A resumable upload configured as the app configures it, with resumption records in memory.
import { Upload, type UrlStorage, type PreviousUpload } from "tus-js-client";
import type { SupabaseClient } from "@supabase/supabase-js";
import { env } from "./helpers.js";

export class MemoryUrlStorage implements UrlStorage {
  private readonly records = new Map<string, PreviousUpload & { urlStorageKey: string }>();
  private next = 0;
  async findAllUploads() {
    return [...this.records.values()];
  }
  async findUploadsByFingerprint(fingerprint: string) {
    return [...this.records.values()].filter((r) => r.urlStorageKey.startsWith(`tus::${fingerprint}::`));
  }
  async removeUpload(key: string) {
    this.records.delete(key);
  }
  async addUpload(fingerprint: string, upload: PreviousUpload) {
    const key = `tus::${fingerprint}::${this.next++}`;
    this.records.set(key, { ...upload, urlStorageKey: key });
    return key;
  }
  get size() {
    return this.records.size;
  }
}

export type UploadOptions = {
  client: SupabaseClient;
  bucket: string;
  objectName: string;
  bytes: Uint8Array;
  /** audio/wav when not given */
  contentType?: string;
  storage: MemoryUrlStorage;
  chunkSize?: number;
  upsert?: boolean;
  onProgress?: (sent: number, total: number) => void;
  onResponse?: (method: string, status: number, headers: (name: string) => string | undefined) => void;
};

export function makeUpload(o: UploadOptions): { upload: Upload; done: Promise<void> } {
  let upload!: Upload;
  const done = new Promise<void>((resolve, reject) => {
    upload = new Upload(Buffer.from(o.bytes), {
      endpoint: `${env.url}/storage/v1/upload/resumable`,
      chunkSize: o.chunkSize ?? 6 * 1024 * 1024,
      uploadDataDuringCreation: true,
      removeFingerprintOnSuccess: true,
      retryDelays: [],
      urlStorage: o.storage,
      fingerprint: async () => `${env.url}/${o.bucket}/${o.objectName}/test`,
      metadata: {
        bucketName: o.bucket,
        objectName: o.objectName,
        contentType: o.contentType ?? "audio/wav",
        cacheControl: "3600",
      },
      onBeforeRequest: async (req) => {
        const { data } = await o.client.auth.getSession();
        req.setHeader("authorization", `Bearer ${data.session?.access_token ?? ""}`);
        req.setHeader("apikey", env.secrets.anonKey);
        if (o.upsert) req.setHeader("x-upsert", "true");
      },
      onAfterResponse: (req, res) => {
        o.onResponse?.(req.getMethod(), res.getStatus(), (n) => res.getHeader(n));
      },
      onProgress: (sent, total) => o.onProgress?.(sent, total),
      onSuccess: () => resolve(),
      onError: (err) => reject(err),
    });
  });
  return { upload, done };
}

/** Starts the upload, resuming from a stored record of the same fingerprint when there is one. */
export async function startUpload(o: UploadOptions): Promise<{ upload: Upload; done: Promise<void> }> {
  const made = makeUpload(o);
  const previous = await made.upload.findPreviousUploads();
  if (previous[0]) made.upload.resumeFromPreviousUpload(previous[0]);
  made.upload.start();
  return made;
}

export function statusOf(err: unknown): number | undefined {
  const res = (err as { originalResponse?: { getStatus(): number } | null }).originalResponse;
  return res?.getStatus();
}

type Whole = {
  client: SupabaseClient;
  bucket: string;
  objectName: string;
  bytes: Uint8Array;
  contentType?: string;
  chunkSize?: number;
  upsert?: boolean;
};

function wholeOptions(o: Whole): UploadOptions {
  return { ...o, storage: new MemoryUrlStorage() };
}

/** Uploads a whole file in one go; rejects with the client's error. */
export async function uploadWhole(o: Whole): Promise<void> {
  await (
    await startUpload(wholeOptions(o))
  ).done;
}

/** The HTTP status that ended a refused upload (undefined when it succeeded). */
export async function refusedStatus(o: Whole): Promise<number | undefined> {
  try {
    await uploadWhole(o);
    return undefined;
  } catch (err) {
    return statusOf(err) ?? -1;
  }
}
