// Realtime channels of the mix panel and the mix library: every change event asks for a load.
import type { SupabaseClient } from "@supabase/supabase-js";
import { watchChannel, type WatchedTable } from "../../lib/realtimeChannel";

export function mixChannelName(session: string): string {
  return `mix-${session}`;
}

export function mixLibraryChannelName(band: string): string {
  return `mix-library-${band}`;
}

// A channel plus a reload timer; the returned function stops both.
export function keepCurrent(
  client: SupabaseClient,
  name: string,
  tables: readonly WatchedTable[],
  load: () => void,
  everyMs: number,
): () => void {
  const unwatch = watchChannel(client, name, tables, { change: load });
  const timer = setInterval(load, everyMs);
  return () => {
    clearInterval(timer);
    unwatch();
  };
}
