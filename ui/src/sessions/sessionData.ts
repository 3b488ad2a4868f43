// The reads of the sessions screen: one load of five reads issued together, and the session
// chart, read apart whenever the open session changes.
import type { SupabaseClient } from "@supabase/supabase-js";
import type { Chart } from "../charts/chartTypes";
import { validateChart } from "../charts/validateChart";
import { countMarkers } from "./roster";
import { firstFailure, withOpenSession } from "./sessionOrder";
import {
  playerColumns,
  sessionColumns,
  sessionListLimit,
  songColumns,
  type PlayerRow,
  type ReadySong,
  type SessionRow,
} from "./sessionTypes";

export interface SessionPageData {
  sessions: SessionRow[];
  songs: ReadySong[];
  players: PlayerRow[];
  handedIn: Map<string, number>;
}

export interface ReadResult<T> {
  data: T | null;
  error: unknown;
}

export type RawReads = [
  ReadResult<SessionRow[]>,
  ReadResult<ReadySong[]>,
  ReadResult<PlayerRow[]>,
  ReadResult<SessionRow>,
  ReadResult<{ user_id: string }[]>,
];

const none = <T>(): Promise<ReadResult<T>> => Promise.resolve({ data: null, error: null });

// A read that rejects (instead of answering with an error) still has its place in the order.
function settle<T>(read: PromiseLike<{ data: unknown; error: unknown }>): Promise<ReadResult<T>> {
  return Promise.resolve(read).then(
    ({ data, error }) => ({ data: data as T | null, error }),
    (error: unknown) => ({ data: null, error: error ?? new Error("read failed") }),
  );
}

export function issueReads(client: SupabaseClient, band: string, session: string): Promise<RawReads> {
  const open = session !== "";
  return Promise.all([
    settle<SessionRow[]>(
      client
        .from("sessions")
        .select(sessionColumns)
        .eq("group_id", band)
        .order("created_at", { ascending: false })
        .limit(sessionListLimit),
    ),
    settle<ReadySong[]>(
      client
        .from("songs")
        .select(songColumns)
        .eq("group_id", band)
        .eq("status", "ready")
        .order("created_at", { ascending: false }),
    ),
    open
      ? settle<PlayerRow[]>(
          client.from("session_players").select(playerColumns).eq("session_id", session).order("part"),
        )
      : none<PlayerRow[]>(),
    open
      ? settle<SessionRow>(
          client.from("sessions").select(sessionColumns).eq("id", session).eq("group_id", band).maybeSingle(),
        )
      : none<SessionRow>(),
    open
      ? settle<{ user_id: string }[]>(
          client
            .from("takes")
            .select("user_id")
            .eq("session_id", session)
            .eq("selected", true)
            .eq("upload_complete", true),
        )
      : none<{ user_id: string }[]>(),
  ]);
}

// Throws the first failure in the fixed order; else the page's data.
export function pageData(reads: RawReads): SessionPageData {
  const failure = firstFailure(reads);
  if (failure) throw failure;
  const [list, songs, players, single, markers] = reads;
  return {
    sessions: withOpenSession(list.data ?? [], single.data),
    songs: songs.data ?? [],
    players: players.data ?? [],
    handedIn: countMarkers(markers.data ?? []),
  };
}

export interface SessionChart {
  chart: Chart;
  sourceVersion: number;
}

// Null when no row is visible: the session is not the band's, which the view says itself.
export async function readSessionChart(
  client: SupabaseClient,
  session: string,
): Promise<SessionChart | null> {
  const { data, error } = await client
    .from("session_charts")
    .select("chart,source_version")
    .eq("session_id", session)
    .maybeSingle();
  if (error) throw error;
  if (!data) return null;
  const row = data as { chart: unknown; source_version: number };
  return { chart: validateChart(row.chart), sourceVersion: row.source_version };
}
