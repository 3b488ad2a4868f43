// The lobby's remote procedures; each throws the service's own (German) error.
import type { SupabaseClient } from "@supabase/supabase-js";
import type { ReadySong } from "./sessionTypes";

export async function call<T = null>(
  client: SupabaseClient,
  name: string,
  args: Record<string, unknown>,
): Promise<T> {
  const { data, error } = await client.rpc(name, args);
  if (error) throw error;
  return data as T;
}

export function createSession(client: SupabaseClient, song: ReadySong, voices: number, name: string) {
  return call<string>(client, "create_session", {
    p_song: song.id,
    p_version: song.chart_version,
    p_count: voices,
    p_name: name.trim(),
  });
}

export const joinSession = (client: SupabaseClient, session: string, name: string) =>
  call(client, "join_session", { p_session: session, p_name: name.trim() });

export const assignSessionPart = (client: SupabaseClient, session: string, user: string, part: string) =>
  call(client, "assign_session_part", { p_session: session, p_user: user, p_part: part });

export const setSessionReady = (client: SupabaseClient, session: string, ready: boolean, revision: number) =>
  call(client, "set_session_ready", { p_session: session, p_ready: ready, p_revision: revision });

export const shuffleSessionParts = (client: SupabaseClient, session: string) =>
  call(client, "shuffle_session_parts", { p_session: session });

export const startSession = (client: SupabaseClient, session: string) =>
  call(client, "start_session", { p_session: session });

export const cancelSession = (client: SupabaseClient, session: string) =>
  call(client, "cancel_session", { p_session: session });

export const leaveSession = (client: SupabaseClient, session: string) =>
  call(client, "leave_session", { p_session: session });
