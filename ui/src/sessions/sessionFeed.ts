// The change feed of the sessions screen: one channel per band and open session over the
// band's sessions, players and takes, and the texts that tell whether live updates work.
import type { RealtimeChannel, SupabaseClient } from "@supabase/supabase-js";

export const connectingText = "Verbinde …";
export const liveText = "Live verbunden";
export const feedDisturbedText = "Live gestört – Aktualisierung alle 15 Sekunden";
export const subscribedText = "Verbunden – Live-Daten werden geladen";
export const reconnectingText = "Verbindung wird wiederhergestellt";

export const sessionsReloadMs = 15_000;

const watchedTables = ["takes", "sessions", "session_players"] as const;

export interface FeedEvents {
  change(): void;
  status(text: string): void;
}

export function sessionsChannelName(band: string, session: string): string {
  return `sessions-${band}-${session}`;
}

// Subscribes; the returned function marks the subscription dead and removes the channel.
export function watchSessions(
  client: SupabaseClient,
  band: string,
  session: string,
  events: FeedEvents,
): () => void {
  let dead = false;
  let channel: RealtimeChannel | undefined;
  const name = sessionsChannelName(band, session);

  const open = async () => {
    // A channel of the same name that is still leaving would be handed back by the client.
    const leaving = client.getChannels().find((c) => c.topic === `realtime:${name}`);
    if (leaving) await client.removeChannel(leaving);
    if (dead) return;
    channel = client.channel(name);
    for (const table of watchedTables) {
      channel.on(
        "postgres_changes",
        { event: "*", schema: "public", table, filter: `group_id=eq.${band}` },
        () => {
          if (!dead) events.change();
        },
      );
    }
    channel
      .on("system", {}, (payload: { extension?: string; status?: string }) => {
        if (dead || payload.extension !== "postgres_changes") return;
        if (payload.status === "ok") {
          events.status(liveText);
          events.change();
        } else {
          events.status(feedDisturbedText);
        }
      })
      .subscribe((state) => {
        if (dead) return;
        if (state === "SUBSCRIBED") {
          events.status(subscribedText);
          events.change();
        } else {
          events.status(reconnectingText);
        }
      });
  };
  void open();

  return () => {
    dead = true;
    if (channel) void client.removeChannel(channel);
  };
}
