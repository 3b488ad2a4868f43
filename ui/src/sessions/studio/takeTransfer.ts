// Moving a take to the backend and back out: upload and select, delete, and preparing the stems.
import type { SupabaseClient } from "@supabase/supabase-js";
import type { UploadServer, ResumableUpload } from "../../lib/resumableUpload";
import {
  completeTakeUpload,
  readSongStems,
  registerTake,
  removeTake,
  removeTakeObject,
  selectTake,
  signStem,
  type SongStems,
} from "./studioBackend";
import { audioDeleteTake, audioPrepare, audioReadTake } from "./studioNative";
import type { LocalTake, ServerTake } from "./studioTypes";

export const missingInstrumentalText = "Instrumental fehlt.";

export interface TransferContext {
  client: SupabaseClient;
  server: UploadServer;
  userId: string;
  sessionId: string;
}

export interface UploadHooks {
  /** Starts the transfer of the file to `path`; the caller holds the handle. */
  upload(path: string, file: File): ResumableUpload;
  /** Runs around the transfer, whatever its outcome. */
  begin(upload: ResumableUpload): void;
  end(): void;
}

export async function uploadAndSelect(context: TransferContext, take: LocalTake, hooks: UploadHooks) {
  const bytes = await audioReadTake(take.id, context.userId);
  const file = new File([bytes], `${take.id}.wav`, { type: "audio/wav" });
  const registration = await registerTake(context.client, context.sessionId, take, file.size);
  if (!registration.upload_complete) {
    const upload = hooks.upload(registration.storage_path, file);
    hooks.begin(upload);
    try {
      await upload.completion;
    } finally {
      hooks.end();
    }
    await completeTakeUpload(context.client, take.id);
  }
  await selectTake(context.client, take.id);
}

/** From the outside in: the stored object, the row, then the local files. */
export async function deleteTake(context: TransferContext, take: LocalTake, server: ServerTake | undefined) {
  if (server) {
    await removeTakeObject(context.client, server.storage_path);
    await removeTake(context.client, take.id);
  }
  await audioDeleteTake(take.id, context.userId);
}

export interface PreparedStem {
  kind: "instrumental" | "guide";
  id: string;
}

/**
 * Prepares the instrumental, then the vocal guide; `keep` receives each identifier and answers
 * false when the studio has closed meanwhile (the identifier is then released and nothing follows).
 * `read` learns the song's stems first, so a song without a separated voice is known even when a
 * download fails.
 */
export async function prepareStems(
  context: TransferContext & { songId: string },
  keep: (stem: PreparedStem) => boolean,
  read: (stems: SongStems) => void,
) {
  const stems = await readSongStems(context.client, context.songId);
  if (!stems.instrumental_path) throw new Error(missingInstrumentalText);
  read(stems);
  const plan = [
    { kind: "instrumental", path: stems.instrumental_path },
    { kind: "guide", path: stems.vocals_path },
  ] as const;
  for (const { kind, path } of plan) {
    if (!path) continue;
    const url = await signStem(context.client, path);
    const id = await audioPrepare(url, context.server.url);
    if (!keep({ kind, id })) return;
  }
}
