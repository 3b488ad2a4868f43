// Reading a band's songs and jobs, each newest first.
import type { SupabaseClient } from "@supabase/supabase-js";
import type { JobRow, SongRow } from "./songRows";

export interface LibraryData {
  songs: SongRow[];
  jobs: JobRow[];
}

export async function readLibrary(client: SupabaseClient, band: string): Promise<LibraryData> {
  const [songs, jobs] = await Promise.all([
    client.from("songs").select("*").eq("group_id", band).order("created_at", { ascending: false }),
    client
      .from("jobs")
      .select("id,song_id,status,progress,error_message")
      .eq("group_id", band)
      .order("created_at", { ascending: false }),
  ]);
  if (songs.error) throw songs.error;
  if (jobs.error) throw jobs.error;
  return { songs: (songs.data ?? []) as SongRow[], jobs: (jobs.data ?? []) as JobRow[] };
}
