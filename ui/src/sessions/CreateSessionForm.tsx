// "Eine neue Runde": song, voice count and display name for a new session.
import { Sparkles } from "lucide-react";
import { useId, type FormEvent } from "react";
import { FieldMessage } from "../ui/FieldMessage";
import { useValidityMessage } from "../ui/useValidityMessage";
import { DisplayNameField } from "./DisplayNameField";
import { MissingLyricsHint } from "./MissingLyricsHint";
import { voiceCounts, type ReadySong } from "./sessionTypes";

export interface CreateSessionFormProps {
  songs: ReadySong[];
  songId: string;
  onSong(id: string): void;
  voices: number;
  onVoices(count: number): void;
  name: string;
  onName(name: string): void;
  busy: boolean;
  onCreate(): void;
  /** The chosen song's chart has lines without text. */
  lyricsMissing?: boolean;
}

export function CreateSessionForm(props: CreateSessionFormProps) {
  const id = useId();
  const songCheck = useValidityMessage();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    props.onCreate();
  };
  return (
    <section className="card" aria-labelledby={`${id}-title`}>
      <h3 id={`${id}-title`}>Eine neue Runde</h3>
      <form className="form" onSubmit={submit}>
        <div className="field">
          <label htmlFor={`${id}-song`}>Song</label>
          <select
            id={`${id}-song`}
            required
            {...songCheck.controlProps}
            aria-describedby={songCheck.message ? songCheck.messageId : undefined}
            value={props.songId}
            onChange={(e) => {
              props.onSong(e.target.value);
              songCheck.recheck(e.target);
            }}
          >
            <option value="">Song wählen</option>
            {props.songs.map((song) => (
              <option key={song.id} value={song.id}>
                {song.title}
              </option>
            ))}
          </select>
          <FieldMessage id={songCheck.messageId} message={songCheck.message} />
        </div>
        {props.lyricsMissing && <MissingLyricsHint songId={props.songId} />}
        <div className="field">
          <label htmlFor={`${id}-voices`}>Stimmen</label>
          <select
            id={`${id}-voices`}
            value={props.voices}
            onChange={(e) => props.onVoices(Number(e.target.value))}
          >
            {voiceCounts.map((count) => (
              <option key={count} value={count}>
                {count}
              </option>
            ))}
          </select>
        </div>
        <DisplayNameField value={props.name} onChange={props.onName} />
        <p className="hint">
          Andere Stimmenzahl als im Chart? Solos werden neu reihum verteilt; mehrstimmige Zeilen singen dann
          alle. Das Original-Chart bleibt erhalten.
        </p>
        <button type="submit" className="button primary" disabled={props.busy || props.songs.length === 0}>
          <Sparkles aria-hidden="true" size={16} />
          Session erstellen
        </button>
      </form>
    </section>
  );
}
