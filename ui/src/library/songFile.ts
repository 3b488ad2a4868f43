// The chosen audio file: its type and size check, its digest and the title it suggests.
import { sha256 } from "@noble/hashes/sha2.js";
import { bytesToHex } from "@noble/hashes/utils.js";

export const songFileText = "Bitte MP3, FLAC, M4A oder WAV bis 250 MB auswählen.";
export const maxSongBytes = 262_144_000;
const songExtensions = ["mp3", "wav", "flac", "m4a"] as const;
export type SongExtension = (typeof songExtensions)[number];

/** Read in slices so that a large file is never held twice in memory. */
const digestSliceBytes = 4 * 1024 * 1024;

function extensionOf(name: string): string {
  return name.slice(name.lastIndexOf(".") + 1).toLowerCase();
}

export function checkSongFile(file: Pick<File, "name" | "size">): SongExtension {
  const extension = extensionOf(file.name);
  const known = songExtensions.find((e) => e === extension);
  if (!known || file.size < 1 || file.size > maxSongBytes) throw new Error(songFileText);
  return known;
}

/** SHA-256 of the whole file as 64 lower-case hex digits; stops early when the signal aborts. */
export async function songFileDigest(file: Blob & { name: string }, signal?: AbortSignal): Promise<string> {
  checkSongFile(file);
  const hash = sha256.create();
  for (let at = 0; at < file.size; at += digestSliceBytes) {
    signal?.throwIfAborted();
    const slice = await file.slice(at, at + digestSliceBytes).arrayBuffer();
    hash.update(new Uint8Array(slice));
  }
  signal?.throwIfAborted();
  return bytesToHex(hash.digest());
}

/** The file name without its last extension: the title when the field is left empty. */
export function titleFromFileName(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? name : name.slice(0, dot);
}
