// The rows the sessions screen reads, with the column lists it asks for.
import type { PartName } from "../charts/chartTypes";

export type SessionStatus = "lobby" | "recording" | "mixing" | "done" | "cancelled";

export interface SessionRow {
  id: string;
  group_id: string;
  song_id: string;
  host_id: string;
  title: string;
  artist: string;
  player_count: number;
  status: SessionStatus;
  assignment_version: number;
  mix_job_id: string | null;
  reveal_at: string | null;
}

export interface ReadySong {
  id: string;
  title: string;
  artist: string;
  chart_version: number;
  status: string;
  vocals_path: string | null;
}

export interface PlayerRow {
  user_id: string;
  part: PartName;
  display_name: string;
  ready: boolean;
  finished: boolean;
  reveal_ready: boolean;
}

export const sessionColumns =
  "id,group_id,song_id,host_id,title,artist,player_count,status,assignment_version,mix_job_id,reveal_at";
export const songColumns = "id,title,artist,chart_version,status,vocals_path";
export const playerColumns = "user_id,part,display_name,ready,finished,reveal_ready";

export const sessionListLimit = 50;
export const displayNameMax = 40;
export const voiceCounts = [2, 3, 4, 5, 6, 7, 8] as const;
