// The band's setlist: heading with count and refresh, the empty state or one row per song.
import { RefreshCw } from "lucide-react";
import { useId, useMemo } from "react";
import { LoadFailed } from "./LoadFailed";
import { SongItem, type SongActions } from "./SongItem";
import type { LoadState } from "./useLibrary";
import { activeJobsBySong, type JobRow, type SongRow } from "./songRows";

export interface SongListProps {
  songs: readonly SongRow[];
  jobs: readonly JobRow[];
  state: LoadState;
  userId: string;
  busy: boolean;
  uploading: boolean;
  actions: SongActions;
  offerSing: boolean;
  offerEdit: boolean;
  ownsBand: boolean;
  onRefresh(): void;
}

export function SongList({ songs, jobs, state, onRefresh, ...row }: SongListProps) {
  const heading = useId();
  const active = useMemo(() => activeJobsBySong(jobs), [jobs]);
  return (
    <section className="card setlist" aria-labelledby={heading}>
      <div className="card-head">
        <h2 id={heading}>{`Eure Setlist ${songs.length}`}</h2>
        <button type="button" className="button ghost" disabled={row.busy} onClick={onRefresh}>
          <RefreshCw aria-hidden="true" size={18} />
          Bibliothek aktualisieren
        </button>
      </div>
      {state === "loading" ? (
        <p role="status" className="notice">
          Die Songs werden geladen …
        </p>
      ) : state === "failed" ? (
        <LoadFailed text="Die Songs konnten nicht geladen werden." disabled={row.busy} onRetry={onRefresh} />
      ) : songs.length === 0 ? (
        <div className="empty-state">
          <p className="empty-title">Der erste Song gehört euch.</p>
          <p>Lade eure Musik hoch. Hier erscheinen anschließend die fertigen Parts.</p>
        </div>
      ) : (
        <ul className="songs">
          {songs.map((song) => (
            <SongItem key={song.id} song={song} job={active.get(song.id)} {...row} />
          ))}
        </ul>
      )}
    </section>
  );
}
