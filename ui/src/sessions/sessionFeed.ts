// The change feed of the sessions screen: one channel per band and open session over the
// band's sessions, players and takes, and the texts that tell whether live updates work.
import type { SupabaseClient } from "@supabase/supabase-js";
import { watchChannel } from "../lib/realtimeChannel";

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

// Subscribes; the returned function removes the channel.
export function watchSessions(
  client: SupabaseClient,
  band: string,
  session: string,
  events: FeedEvents,
): () => void {
  const tables = watchedTables.map((table) => ({ table, filter: `group_id=eq.${band}` }));
  return watchChannel(client, sessionsChannelName(band, session), tables, {
    change: () => events.change(),
    feed: (status) => {
      if (status === "ok") {
        events.status(liveText);
        events.change();
      } else {
        events.status(feedDisturbedText);
      }
    },
    subscription: (state) => {
      if (state === "SUBSCRIBED") {
        events.status(subscribedText);
        events.change();
      } else {
        events.status(reconnectingText);
      }
    },
  });
}
