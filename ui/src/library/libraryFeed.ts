// The realtime channel of a band's library: change events and the texts of its connection state.
import type { SupabaseClient } from "@supabase/supabase-js";
import { watchChannel } from "../lib/realtimeChannel";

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
  const filter = `group_id=eq.${band}`;
  const tables = [
    { table: "songs", filter },
    { table: "jobs", filter },
  ];
  return watchChannel(client, libraryChannelName(band), tables, {
    change: () => events.reload(),
    feed: (status) => {
      if (status === "error") events.status(feedDisturbedText);
      if (status === "ok") {
        events.status(liveText);
        events.reload();
      }
    },
    subscription: (state) => {
      if (state === "SUBSCRIBED") {
        events.status(subscribedText);
        events.reload();
      } else {
        events.status(reconnectingText);
      }
    },
  });
}
