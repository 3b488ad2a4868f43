// The backend calls behind the row actions; each throws the backend's error.
import type { SupabaseClient } from "@supabase/supabase-js";
import type { SongRow } from "./songRows";

/** Removes the partial file first, then the row: shared data goes from the outside in. */
export async function discardSongUpload(client: SupabaseClient, song: Pick<SongRow, "id" | "original_path">) {
  const removed = await client.storage.from("songs").remove([song.original_path]);
  if (removed.error) throw removed.error;
  const cancelled = await client.rpc("cancel_song_upload", { p_song: song.id });
  if (cancelled.error) throw cancelled.error;
}

export const removeSongQuestion = "Song entfernen?";

/**
 * Removes the song's objects (original, stems, waveform, chart; all under <band>/<song>/), then
 * the row. The storage allows the deletion under the same rule as the procedure, so a refusal
 * leaves the objects in place; a second try after a lost answer finds them gone and removes the row.
 */
export async function removeSong(
  client: SupabaseClient,
  song: Pick<SongRow, "id" | "group_id" | "original_path">,
) {
  const base = `${song.group_id}/${song.id}/`;
  const objects: [string, string[]][] = [
    ["songs", [song.original_path]],
    ["stems", [`${base}instrumental.wav`, `${base}vocals.wav`, `${base}waveform.json`]],
    ["charts", [`${base}chart.json`]],
  ];
  for (const [bucket, paths] of objects) {
    const removed = await client.storage.from(bucket).remove(paths);
    if (removed.error) throw removed.error;
  }
  const gone = await client.rpc("remove_song", { p_song: song.id });
  if (gone.error) throw gone.error;
}

export async function retrySongProcessing(client: SupabaseClient, song: Pick<SongRow, "id">) {
  const retried = await client.rpc("retry_song", { p_song: song.id });
  if (retried.error) throw retried.error;
}
