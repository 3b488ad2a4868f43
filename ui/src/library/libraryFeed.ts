// The realtime channel of a band's library: change events and the texts of its connection state.
import type { RealtimeChannel, SupabaseClient } from "@supabase/supabase-js";

export const connectingText = "Verbinde …";
export const feedDisturbedText = "Live-Verbindung gestört – automatische Aktualisierung alle 15 Sekunden";
export const liveText = "Live verbunden";
export const subscribedText = "Verbunden – Live-Daten werden geladen";
export const reconnectingText = "Verbindung wird wiederhergestellt";
export const offlineText = "Offline – erneuter Versuch folgt";

export interface FeedEvents {
  /** A change of the band's songs or jobs, or a (re)connection after which data may be stale. */
  reload(): void;
  status(text: string): void;
}

export function libraryChannelName(band: string): string {
  return `library-${band}`;
}

/** Subscribes to the band's changes; the returned function removes the channel. */
export function watchLibrary(client: SupabaseClient, band: string, events: FeedEvents): () => void {
  let stopped = false;
  let channel: RealtimeChannel | undefined;
  const name = libraryChannelName(band);

  const open = async () => {
    // A channel of the same name that is still leaving would be handed back by the client.
    const leaving = client.getChannels().find((c) => c.topic === `realtime:${name}`);
    if (leaving) await client.removeChannel(leaving);
    if (stopped) return;
    const filter = `group_id=eq.${band}`;
    channel = client
      .channel(name)
      .on("postgres_changes", { event: "*", schema: "public", table: "songs", filter }, () => {
        if (!stopped) events.reload();
      })
      .on("postgres_changes", { event: "*", schema: "public", table: "jobs", filter }, () => {
        if (!stopped) events.reload();
      })
      .on("system", {}, (payload: { extension?: string; status?: string }) => {
        if (stopped || payload.extension !== "postgres_changes") return;
        if (payload.status === "error") events.status(feedDisturbedText);
        if (payload.status === "ok") {
          events.status(liveText);
          events.reload();
        }
      })
      .subscribe((status) => {
        if (stopped) return;
        if (status === "SUBSCRIBED") {
          events.status(subscribedText);
          events.reload();
        } else {
          events.status(reconnectingText);
        }
      });
  };
  void open();

  return () => {
    stopped = true;
    if (channel) void client.removeChannel(channel);
  };
}
