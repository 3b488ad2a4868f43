// The backend calls of the studio; each throws the service's own error.
import type { SupabaseClient } from "@supabase/supabase-js";
import { call } from "../sessionActions";
import type { LocalTake, ServerTake } from "./studioTypes";

export const serverTakeColumns = "id,line_id,storage_path,selected,upload_complete,attempt";
export const signedStemSeconds = 300;

export interface SongStems {
  instrumental_path: string | null;
  vocals_path: string | null;
}

export interface Registration {
  upload_complete: boolean;
  storage_path: string;
}

export async function readServerTakes(
  client: SupabaseClient,
  session: string,
  user: string,
): Promise<ServerTake[]> {
  const { data, error } = await client
    .from("takes")
    .select(serverTakeColumns)
    .eq("session_id", session)
    .eq("user_id", user)
    .order("attempt");
  if (error) throw error;
  return (data ?? []) as ServerTake[];
}

export async function readSongStems(client: SupabaseClient, song: string): Promise<SongStems> {
  const { data, error } = await client
    .from("songs")
    .select("instrumental_path,vocals_path")
    .eq("id", song)
    .single();
  if (error) throw error;
  return data as SongStems;
}

export async function signStem(client: SupabaseClient, path: string): Promise<string> {
  const { data, error } = await client.storage.from("stems").createSignedUrl(path, signedStemSeconds);
  if (error) throw error;
  return data.signedUrl;
}

export async function removeTakeObject(client: SupabaseClient, path: string): Promise<void> {
  const { error } = await client.storage.from("takes").remove([path]);
  if (error) throw error;
}

export async function registerTake(
  client: SupabaseClient,
  session: string,
  take: LocalTake,
  bytes: number,
): Promise<Registration> {
  const answer = await call<Registration | Registration[]>(client, "register_take", {
    p_id: take.id,
    p_session: session,
    p_line: take.lineId,
    p_samples: take.durationSamples,
    p_start: take.songStartSample,
    p_latency: take.latencyOffsetSamples,
    p_bytes: bytes,
  });
  // A function with out parameters may come back as a one-row list.
  const row = Array.isArray(answer) ? answer[0] : answer;
  if (!row) throw new Error("Der Server hat den Take nicht angenommen.");
  return row;
}

export const completeTakeUpload = (client: SupabaseClient, take: string) =>
  call(client, "complete_take_upload", { p_take: take });

export const selectTake = (client: SupabaseClient, take: string) =>
  call(client, "select_take", { p_take: take });

export const removeTake = (client: SupabaseClient, take: string) =>
  call(client, "remove_take", { p_take: take });

export const finishRecording = (client: SupabaseClient, session: string, latencyMs: number) =>
  call(client, "finish_recording", { p_session: session, p_latency: latencyMs });
