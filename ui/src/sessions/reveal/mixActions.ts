// The mix and reveal procedures; each throws the service's own (German) error.
import type { SupabaseClient } from "@supabase/supabase-js";
import type { MixSettings } from "./mixTypes";

async function call<T = null>(
  client: SupabaseClient,
  name: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const { data, error } = await client.rpc(name, args);
  if (error) throw error;
  return data as T;
}

export const startMix = (client: SupabaseClient, session: string, settings: MixSettings, partial: boolean) =>
  call(client, "start_mix", {
    p_session: session,
    p_autotune: settings.autotune,
    p_strength: settings.strength,
    p_preset: settings.preset,
    p_guide: settings.guide,
    p_allow_partial: partial,
  });

export const retryMix = (client: SupabaseClient, session: string, cancel: boolean) =>
  call(client, "retry_mix", { p_session: session, p_cancel: cancel });

export const setRevealReady = (client: SupabaseClient, session: string) =>
  call(client, "set_reveal_ready", { p_session: session, p_ready: true });

export const scheduleReveal = (client: SupabaseClient, session: string) =>
  call(client, "schedule_reveal", { p_session: session });

export async function signedMixUrl(client: SupabaseClient, path: string): Promise<string> {
  const { data, error } = await client.storage.from("mixes").createSignedUrl(path, 300);
  if (error) throw error;
  return data.signedUrl;
}
