// One realtime channel over some tables: every change asks for a load; the channel's own state
// and the change feed's status are handed on for screens that show them.
import type { RealtimeChannel, SupabaseClient } from "@supabase/supabase-js";

export interface WatchedTable {
  table: string;
  filter: string;
}

export interface ChannelEvents {
  change(): void;
  /** Status of the change feed on the server ("ok", "error", …). */
  feed?(status: string | undefined): void;
  /** State of the subscription itself ("SUBSCRIBED", "CLOSED", …). */
  subscription?(state: string): void;
}

// Subscribes; the returned function marks the subscription dead and removes the channel, so no
// late event reaches a screen that has moved on.
export function watchChannel(
  client: SupabaseClient,
  name: string,
  tables: readonly WatchedTable[],
  events: ChannelEvents,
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
        if (!dead) events.change();
      });
    }
    if (events.feed) {
      const feed = events.feed;
      channel.on("system", {}, (payload: { extension?: string; status?: string }) => {
        if (!dead && payload.extension === "postgres_changes") feed(payload.status);
      });
    }
    channel.subscribe((state) => {
      if (!dead) events.subscription?.(state);
    });
  };
  void open();
  return () => {
    dead = true;
    if (channel) void client.removeChannel(channel);
  };
}
