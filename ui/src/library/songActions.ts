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

export async function retrySongProcessing(client: SupabaseClient, song: Pick<SongRow, "id">) {
  const retried = await client.rpc("retry_song", { p_song: song.id });
  if (retried.error) throw retried.error;
}
