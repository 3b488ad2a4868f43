// Realtime channels of the mix panel and the mix library: every change event asks for a load.
import type { RealtimeChannel, SupabaseClient } from "@supabase/supabase-js";

export function mixChannelName(session: string): string {
  return `mix-${session}`;
}

export function mixLibraryChannelName(band: string): string {
  return `mix-library-${band}`;
}

export interface WatchedTable {
  table: string;
  filter: string;
}

// Subscribes; the returned function marks the subscription dead and removes the channel.
export function watchTables(
  client: SupabaseClient,
  name: string,
  tables: readonly WatchedTable[],
  change: () => void,
): () => void {
  let dead = false;
  let channel: RealtimeChannel | undefined;
  const open = async () => {
    // A channel of the same name that is still leaving would be handed back by the client.
    const leaving = client.getChannels().find((c) => c.topic === `realtime:${name}`);
    if (leaving) await client.removeChannel(leaving);
    if (dead) return;
    channel = client.channel(name);
    for (const { table, filter } of tables) {
      channel.on("postgres_changes", { event: "*", schema: "public", table, filter }, () => {
        if (!dead) change();
      });
    }
    channel.subscribe();
  };
  void open();
  return () => {
    dead = true;
    if (channel) void client.removeChannel(channel);
  };
}

// A channel plus a reload timer; the returned function stops both.
export function keepCurrent(
  client: SupabaseClient,
  name: string,
  tables: readonly WatchedTable[],
  load: () => void,
  everyMs: number,
): () => void {
  const unwatch = watchTables(client, name, tables, load);
  const timer = setInterval(load, everyMs);
  return () => {
    clearInterval(timer);
    unwatch();
  };
}
