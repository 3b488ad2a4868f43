// The chosen file's SHA-256, which the backend uses to spot a song it already holds.
import { sha256 } from "@noble/hashes/sha2.js";
import { bytesToHex } from "@noble/hashes/utils.js";
import { checkSongFile } from "./songFile";

/** Read in slices so that a large file is never held twice in memory. */
const digestSliceBytes = 4 * 1024 * 1024;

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
