// Resumable uploads into a storage bucket (tus 1.0.0), shared by song and take uploads.
import { Upload, type HttpRequest, type UploadOptions } from "tus-js-client";
import {
  invalidUploadAddressText,
  shouldRetryUpload,
  signInAgainText,
  UploadAbort,
  uploadErrorText,
  uploadPausedText,
  uploadRetryDelays,
} from "./uploadErrors";
import { isServerAddress, pickResumption, uploadFingerprint } from "./uploadResumption";

/** The part of the backend client an upload needs: the current session. */
export interface SessionSource {
  auth: {
    getSession(): Promise<{ data: { session: { access_token: string } | null }; error: unknown }>;
  };
}

export interface UploadServer {
  readonly url: string;
  readonly key: string;
}

export interface ResumableUpload {
  /** Resolves when the upload has finished; rejects with an error carrying a German message. */
  completion: Promise<void>;
  /** Pauses: the data stays on the server for a later resumption. */
  cancel(): void;
}

export const uploadChunkSize = 6 * 1024 * 1024;

/** Transport and record store; the browser's defaults unless a test replaces them. */
export type UploadTransport = Pick<UploadOptions, "httpStack" | "urlStorage">;

async function accessToken(client: SessionSource): Promise<string> {
  try {
    const { data, error } = await client.auth.getSession();
    if (!error && data.session) return data.session.access_token;
  } catch {
    // Falls through to the same sentence as a missing session.
  }
  throw new UploadAbort(signInAgainText);
}

/** Runs before every protocol request: only the connected server, with a fresh token. */
export function authoriseUploadRequest(client: SessionSource, server: UploadServer) {
  return async (req: HttpRequest): Promise<void> => {
    if (!isServerAddress(req.getURL(), server.url)) throw new UploadAbort(invalidUploadAddressText);
    const token = await accessToken(client);
    req.setHeader("authorization", `Bearer ${token}`);
    req.setHeader("apikey", server.key);
  };
}

export function uploadPercent(sent: number, total: number): number {
  return total > 0 ? Math.round((sent / total) * 100) : 100;
}

export function startResumableUpload(
  client: SessionSource,
  server: UploadServer,
  bucket: string,
  path: string,
  file: File,
  fingerprintSuffix: string,
  onProgress: (percent: number) => void,
  transport: UploadTransport = {},
): ResumableUpload {
  let cancelled = false;
  let settle!: { resolve: () => void; reject: (error: Error) => void };
  const completion = new Promise<void>((resolve, reject) => {
    settle = { resolve, reject };
  });
  // The caller may cancel before it awaits; the rejection is still delivered to it.
  completion.catch(() => undefined);

  const fingerprint = uploadFingerprint(server.url, bucket, path, fingerprintSuffix);
  const upload = new Upload(file, {
    ...transport,
    endpoint: `${server.url}/storage/v1/upload/resumable`,
    uploadDataDuringCreation: true,
    chunkSize: uploadChunkSize,
    parallelUploads: 1,
    metadata: {
      bucketName: bucket,
      objectName: path,
      contentType: file.type || "application/octet-stream",
      cacheControl: "3600",
    },
    fingerprint: () => Promise.resolve(fingerprint),
    storeFingerprintForResuming: true,
    removeFingerprintOnSuccess: true,
    retryDelays: uploadRetryDelays,
    onShouldRetry: (error, attempt) => shouldRetryUpload(error, attempt),
    onBeforeRequest: authoriseUploadRequest(client, server),
    onProgress: (sent, total) => onProgress(uploadPercent(sent, total)),
    onSuccess: () => settle.resolve(),
    onError: (error) => settle.reject(new Error(uploadErrorText(error))),
  });

  void upload
    .findPreviousUploads()
    .then((records) => {
      if (cancelled) return;
      const previous = pickResumption(records, server.url);
      if (previous) upload.resumeFromPreviousUpload(previous);
      upload.start();
    })
    .catch((error: unknown) => settle.reject(new Error(uploadErrorText(error))));

  return {
    completion,
    cancel() {
      cancelled = true;
      upload.abort(false).catch(() => undefined);
      settle.reject(new UploadAbort(uploadPausedText));
    },
  };
}
