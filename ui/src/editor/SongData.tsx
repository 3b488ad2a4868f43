// The song's title, artist, tempo and key as they stand in the chart.
import { useId } from "react";
import type { Song } from "../charts/chartTypes";
import { NumberField } from "./NumberField";
import type { SongField } from "./screenEdits";

export interface SongDataProps {
  song: Song;
  disabled: boolean;
  onChange<F extends SongField>(field: F, value: Song[F]): void;
  onTypingEnd(): void;
}

export function SongData({ song, disabled, onChange, onTypingEnd }: SongDataProps) {
  const id = useId();
  return (
    <details className="song-data">
      <summary>Songdaten</summary>
      <div className="field">
        <label htmlFor={`${id}-title`}>Titel</label>
        <input
          id={`${id}-title`}
          value={song.title}
          maxLength={200}
          disabled={disabled}
          onChange={(e) => onChange("title", e.target.value)}
          onBlur={onTypingEnd}
        />
      </div>
      <div className="field">
        <label htmlFor={`${id}-artist`}>Interpret</label>
        <input
          id={`${id}-artist`}
          value={song.artist}
          maxLength={200}
          disabled={disabled}
          onChange={(e) => onChange("artist", e.target.value)}
          onBlur={onTypingEnd}
        />
      </div>
      <NumberField
        label="Tempo (BPM)"
        value={song.bpm}
        min={20}
        max={400}
        disabled={disabled}
        onCommit={(value) => onChange("bpm", value)}
      />
      <div className="field">
        <label htmlFor={`${id}-key`}>Tonart</label>
        <input
          id={`${id}-key`}
          value={song.key}
          maxLength={30}
          // The worker leaves the key empty when the audio does not name one clearly.
          placeholder="Nicht sicher erkannt – bei Bedarf eintragen"
          disabled={disabled}
          onChange={(e) => onChange("key", e.target.value)}
          onBlur={onTypingEnd}
        />
      </div>
    </details>
  );
}
