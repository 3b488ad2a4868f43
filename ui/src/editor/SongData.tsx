// The song's title, artist, tempo and key as they stand in the chart.
import type { Song } from "../charts/chartTypes";
import { NumberField } from "./NumberField";
import type { SongField } from "./screenEdits";

export interface SongDataProps {
  song: Song;
  disabled: boolean;
  onChange<F extends SongField>(field: F, value: Song[F]): void;
}

export function SongData({ song, disabled, onChange }: SongDataProps) {
  return (
    <details className="song-data">
      <summary>Songdaten</summary>
      <label className="field">
        <span>Titel</span>
        <input
          value={song.title}
          maxLength={200}
          disabled={disabled}
          onChange={(e) => onChange("title", e.target.value)}
        />
      </label>
      <label className="field">
        <span>Interpret</span>
        <input
          value={song.artist}
          maxLength={200}
          disabled={disabled}
          onChange={(e) => onChange("artist", e.target.value)}
        />
      </label>
      <NumberField
        label="Tempo (BPM)"
        value={song.bpm}
        min={20}
        max={400}
        disabled={disabled}
        onCommit={(value) => onChange("bpm", value)}
      />
      <label className="field">
        <span>Tonart</span>
        <input
          value={song.key}
          maxLength={30}
          disabled={disabled}
          onChange={(e) => onChange("key", e.target.value)}
        />
      </label>
    </details>
  );
}
