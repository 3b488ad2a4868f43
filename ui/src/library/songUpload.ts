// The song upload from the chosen file to a completed upload at the backend.
import type { ResumableUpload } from "../lib/resumableUpload";
import { checkSongFile, titleFromFileName } from "./songFile";
import type { SongRow } from "./songRows";

export const chooseFileText = "Bitte eine Audiodatei auswählen.";
const notRegisteredText = "Der Song konnte nicht angemeldet werden. Bitte erneut versuchen.";
export const songUploadedText = "Song hochgeladen. Die Verarbeitung startet automatisch.";

export interface SongUploadForm {
  file: File | null;
  title: string;
  artist: string;
  language: string;
}

type RpcAnswer<T> = { data: T | null; error: unknown };

/** What the sequence needs from the outside world; the screen wires the real ones. */
export interface SongUploadSteps {
  rpc<T>(name: string, args: Record<string, unknown>): PromiseLike<RpcAnswer<T>>;
  digest(file: File, signal: AbortSignal): Promise<string>;
  upload(path: string, file: File, digest: string): ResumableUpload;
  /** Called with the running upload so that a pause can cancel it; null when it is over. */
  track(upload: ResumableUpload | null): void;
}

export function registerArguments(group: string, form: SongUploadForm & { file: File }, digest: string) {
  return {
    p_group: group,
    p_title: form.title.trim() || titleFromFileName(form.file.name),
    p_artist: form.artist.trim(),
    p_extension: checkSongFile(form.file),
    p_size: form.file.size,
    p_digest: digest,
    p_language: form.language || "de",
  };
}

/** Registers, completes at once when the file is already stored, else uploads and completes. */
export async function uploadSong(
  group: string,
  form: SongUploadForm,
  signal: AbortSignal,
  steps: SongUploadSteps,
): Promise<void> {
  const file = form.file;
  if (!file || file.size <= 0) throw new Error(chooseFileText);
  checkSongFile(file);

  const digest = await steps.digest(file, signal);
  signal.throwIfAborted();

  const registered = await steps.rpc<SongRow>(
    "register_song",
    registerArguments(group, { ...form, file }, digest),
  );
  if (registered.error || !registered.data) throw registered.error ?? new Error(notRegisteredText);
  signal.throwIfAborted();
  const song = registered.data;

  const early = await steps.rpc<null>("complete_song_upload", { p_song: song.id });
  signal.throwIfAborted();
  if (!early.error) return;

  const upload = steps.upload(song.original_path, file, digest);
  steps.track(upload);
  try {
    await upload.completion;
  } finally {
    steps.track(null);
  }
  signal.throwIfAborted();
  const completed = await steps.rpc<null>("complete_song_upload", { p_song: song.id });
  if (completed.error) throw completed.error;
}
