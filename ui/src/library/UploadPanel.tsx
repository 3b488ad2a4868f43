// The form that brings a new song into the band's library, with progress and pause.
import { FileAudio, Pause, Upload } from "lucide-react";
import { useId, useRef, useState, type FormEvent } from "react";
import { Field } from "../ui/Field";
import { songLanguages } from "./languages";
import type { SongUploadForm } from "./songUpload";

export interface UploadPanelProps {
  busy: boolean;
  uploading: boolean;
  progress: number;
  onSubmit(form: SongUploadForm): Promise<boolean>;
  onPause(): void;
}

const blank = { title: "", artist: "", language: "de" };

export function UploadPanel({ busy, uploading, progress, onSubmit, onPause }: UploadPanelProps) {
  const [fields, setFields] = useState(blank);
  const [file, setFile] = useState<File | null>(null);
  const formRef = useRef<HTMLFormElement>(null);
  const fileRef = useRef<HTMLInputElement>(null);
  const ids = {
    heading: useId(),
    file: useId(),
    fileName: useId(),
    title: useId(),
    artist: useId(),
    language: useId(),
    bar: useId(),
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (await onSubmit({ file, ...fields })) {
      formRef.current?.reset();
      setFile(null);
      setFields(blank);
    }
  };
  const set = (name: keyof typeof blank) => (value: string) =>
    setFields((current) => ({ ...current, [name]: value }));

  return (
    <section className="card upload-panel" aria-labelledby={ids.heading}>
      <div className="card-head">
        <h2 id={ids.heading}>Welchen Song singt ihr?</h2>
        <p className="hint">MP3, FLAC, M4A oder WAV · bis 250 MB · bis 6 Minuten</p>
      </div>
      <form
        ref={formRef}
        className="form upload-form"
        aria-labelledby={ids.heading}
        onSubmit={submit}
        noValidate
      >
        <fieldset disabled={busy}>
          <div className="field upload-file">
            <label htmlFor={ids.file}>Audiodatei</label>
            {/* The web view would label its own file button in the system's language. */}
            <input
              ref={fileRef}
              id={ids.file}
              className="visually-hidden"
              tabIndex={-1}
              aria-hidden="true"
              name="song"
              type="file"
              required
              accept=".mp3,.flac,.m4a,.wav"
              onChange={(event) => setFile(event.target.files?.[0] ?? null)}
            />
            <div className="file-choice">
              <button
                type="button"
                className="button secondary"
                aria-describedby={ids.fileName}
                onClick={() => fileRef.current?.click()}
              >
                <FileAudio aria-hidden="true" size={18} />
                Audiodatei wählen
              </button>
              <span id={ids.fileName} className="file-name">
                {file ? file.name : "Keine Datei gewählt"}
              </span>
            </div>
          </div>
          <div className="upload-details">
            <Field
              label="Songtitel"
              name="title"
              type="text"
              maxLength={200}
              placeholder="Dateiname verwenden"
              value={fields.title}
              onValue={set("title")}
            />
            <Field
              label="Interpret"
              name="artist"
              type="text"
              maxLength={200}
              placeholder="Hilft, den Songtext zu finden"
              value={fields.artist}
              onValue={set("artist")}
            />
            <div className="field">
              <label htmlFor={ids.language}>Sprache</label>
              <select
                id={ids.language}
                name="language"
                value={fields.language}
                onChange={(event) => set("language")(event.target.value)}
              >
                {songLanguages.map((language) => (
                  <option key={language.value} value={language.value}>
                    {language.label}
                  </option>
                ))}
              </select>
            </div>
          </div>
          <button type="submit" className="button primary">
            <Upload aria-hidden="true" size={18} />
            {uploading ? "Wird hochgeladen …" : "Song hochladen"}
          </button>
        </fieldset>
      </form>
      {uploading && (
        <div className="upload-progress">
          <progress id={ids.bar} max={100} value={progress} aria-label="Upload-Fortschritt" />
          <output htmlFor={ids.bar} className="upload-percent">{`${progress}%`}</output>
          <button type="button" className="button secondary" onClick={onPause}>
            <Pause aria-hidden="true" size={18} />
            Pausieren
          </button>
        </div>
      )}
      <p className="hint">
        Nach einer Unterbrechung dieselbe Datei erneut auswählen. Fertige Abschnitte werden fortgesetzt.
      </p>
    </section>
  );
}
