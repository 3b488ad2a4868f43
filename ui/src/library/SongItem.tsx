// One song of the list: title, byline, a missing separated voice, status, processing progress,
// error and row actions.
import { memo, type ReactNode } from "react";
import { NoVoiceBadge } from "./NoVoiceBadge";
import { songByline, songStatusLabel, type JobRow, type SongRow } from "./songRows";
import { hasSeparatedVoice } from "./songVoice";

export interface SongActions {
  discard(song: SongRow): void;
  retry(song: SongRow): void;
  remove(song: SongRow): void;
  sing(song: SongRow): void;
  edit(song: SongRow): void;
}

export interface SongItemProps {
  song: SongRow;
  job: JobRow | undefined;
  userId: string;
  busy: boolean;
  uploading: boolean;
  actions: SongActions;
  offerSing: boolean;
  offerEdit: boolean;
  // The band's owner may remove every song, the others their own uploads.
  ownsBand: boolean;
}

function RowButton(props: { kind: string; disabled: boolean; onClick(): void; children: ReactNode }) {
  return (
    <button
      type="button"
      className={`button ${props.kind}`}
      disabled={props.disabled}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}

export const SongItem = memo(function SongItem({
  song,
  job,
  userId,
  busy,
  uploading,
  actions,
  offerSing,
  offerEdit,
  ownsBand,
}: SongItemProps) {
  const mine = song.uploaded_by === userId;
  const ready = song.status === "ready";
  return (
    <li className="song" data-status={song.upload_complete ? song.status : "open"}>
      <div className="song-main">
        <h3 className="song-title">{song.title}</h3>
        <p className="song-byline">{songByline(song)}</p>
        {ready && !hasSeparatedVoice(song) && <NoVoiceBadge />}
        {job && (
          <progress
            className="song-progress"
            max={100}
            value={job.progress ?? 0}
            aria-label={`Verarbeitung ${song.title}`}
          />
        )}
        {song.error_message && <p className="song-error">{song.error_message}</p>}
      </div>
      <span className="pill song-status">{songStatusLabel(song)}</span>
      <div className="song-actions">
        {!song.upload_complete && mine && (
          <RowButton kind="danger" disabled={busy || uploading} onClick={() => actions.discard(song)}>
            Upload verwerfen
          </RowButton>
        )}
        {ready && offerSing && (
          <RowButton kind="primary" disabled={busy || uploading} onClick={() => actions.sing(song)}>
            Zusammen singen
          </RowButton>
        )}
        {ready && offerEdit && (
          <RowButton kind="secondary" disabled={busy || uploading} onClick={() => actions.edit(song)}>
            Chart bearbeiten
          </RowButton>
        )}
        {song.status === "failed" && mine && (
          <RowButton kind="secondary" disabled={busy} onClick={() => actions.retry(song)}>
            Erneut verarbeiten
          </RowButton>
        )}
        {song.upload_complete && !job && (mine || ownsBand) && (
          <RowButton kind="ghost" disabled={busy || uploading} onClick={() => actions.remove(song)}>
            Song entfernen
          </RowButton>
        )}
      </div>
    </li>
  );
});
