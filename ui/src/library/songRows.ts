// The rows the library reads and how a row reads on screen.

export type SongStatus = "uploaded" | "processing" | "ready" | "failed";

export interface SongRow {
  id: string;
  group_id: string;
  title: string;
  artist: string | null;
  duration_ms: number | null;
  status: SongStatus;
  upload_complete: boolean;
  uploaded_by: string | null;
  original_path: string;
  error_message: string | null;
  vocals_path: string | null;
  created_at: string;
}

export interface JobRow {
  id: string;
  song_id: string | null;
  status: string;
  progress: number | null;
  error_message: string | null;
}

const statusLabels: Record<SongStatus, string> = {
  uploaded: "Wartet auf Verarbeitung",
  processing: "Song wird vorbereitet",
  ready: "Bereit zum Singen",
  failed: "Verarbeitung fehlgeschlagen",
};

export function songStatusLabel(song: Pick<SongRow, "upload_complete" | "status">): string {
  if (!song.upload_complete) return "Upload noch offen";
  return statusLabels[song.status] ?? song.status;
}

/** Whole minutes and two-digit seconds, both rounded down: 61000 → "1:01". */
export function formatDuration(ms: number): string {
  const seconds = Math.floor(ms / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

/** The artist, or its stand-in, followed by the length when one is known. */
export function songByline(song: Pick<SongRow, "artist" | "duration_ms">): string {
  const artist = song.artist || "Unbekannter Interpret";
  return song.duration_ms ? `${artist} · ${formatDuration(song.duration_ms)}` : artist;
}

/** The newest job of each song that is still in progress (jobs come newest first). */
export function activeJobsBySong(jobs: readonly JobRow[]): Map<string, JobRow> {
  const newest = new Map<string, JobRow>();
  for (const job of jobs) {
    if (job.song_id && !newest.has(job.song_id)) newest.set(job.song_id, job);
  }
  for (const [song, job] of newest) {
    if (job.status !== "queued" && job.status !== "running") newest.delete(song);
  }
  return newest;
}
