// The selected line's text, times, singers and line actions, then its word times and the song's
// data in collapsible sections.
import type { Chart, Line } from "../charts/chartTypes";
import { NumberField } from "./NumberField";
import { SongData } from "./SongData";
import { WordTimes } from "./WordTimes";

export interface LineActions {
  changeText(text: string): void;
  // Leaving the text field closes its history entry.
  endTyping(): void;
  retime(bound: "start" | "end", value: number): void;
  toggleSinger(part: string, sings: boolean): void;
  split(): void;
  mergeWithNext(): void;
  remove(): void;
  changeWordTime(index: number, bound: "start" | "end", value: number): void;
}

export interface LineInspectorProps {
  chart: Chart;
  line: Line | null;
  number: number;
  isLast: boolean;
  saving: boolean;
  actions: LineActions;
  onSong: Parameters<typeof SongData>[0]["onChange"];
  onSongTypingEnd(): void;
}

export function LineInspector({
  chart,
  line,
  number,
  isLast,
  saving,
  actions,
  onSong,
  onSongTypingEnd,
}: LineInspectorProps) {
  return (
    <section className="inspector" aria-labelledby="inspector-title">
      {line ? (
        <LineControls
          chart={chart}
          line={line}
          number={number}
          isLast={isLast}
          saving={saving}
          actions={actions}
        />
      ) : (
        <p id="inspector-title" className="hint">
          Wähle eine Zeile oder füge die erste hinzu.
        </p>
      )}
      <SongData song={chart.song} disabled={saving} onChange={onSong} onTypingEnd={onSongTypingEnd} />
    </section>
  );
}

interface LineControlsProps {
  chart: Chart;
  line: Line;
  number: number;
  isLast: boolean;
  saving: boolean;
  actions: LineActions;
}

function LineControls({ chart, line, number, isLast, saving, actions }: LineControlsProps) {
  const { durationMs } = chart.song;
  return (
    <>
      <h3 id="inspector-title">Zeile {number} bearbeiten</h3>
      {/* Labelled by id: a wrapping label would take the text area's text into its name. */}
      <div className="field">
        <label htmlFor="line-text">Zeilentext</label>
        <textarea
          id="line-text"
          rows={3}
          maxLength={2000}
          value={line.text}
          disabled={saving}
          aria-describedby="line-text-hint"
          onChange={(event) => actions.changeText(event.target.value)}
          onBlur={actions.endTyping}
        />
      </div>
      <p id="line-text-hint" className="hint">
        Bei Textkorrekturen werden die Wörter gleichmäßig auf die Zeile verteilt. Einzelne Wortzeiten kannst
        du unten nachbessern.
      </p>
      <div className="field-row">
        <NumberField
          label="Start (ms)"
          value={line.startMs}
          min={0}
          max={durationMs}
          step={10}
          disabled={saving}
          onCommit={(value) => actions.retime("start", value)}
        />
        <NumberField
          label="Ende (ms)"
          value={line.endMs}
          min={0}
          max={durationMs}
          step={10}
          disabled={saving}
          onCommit={(value) => actions.retime("end", value)}
        />
      </div>
      <fieldset className="singers">
        <legend>Wer singt?</legend>
        {chart.parts.map((part) => {
          const sings = line.singers.includes(part);
          return (
            <label key={part} className="check">
              <input
                type="checkbox"
                checked={sings}
                disabled={saving || (sings && line.singers.length === 1)}
                onChange={(event) => actions.toggleSinger(part, event.target.checked)}
              />
              {part}
            </label>
          );
        })}
      </fieldset>
      <div className="line-actions">
        <button type="button" className="button secondary" disabled={saving} onClick={actions.split}>
          Zeile teilen
        </button>
        <button
          type="button"
          className="button secondary"
          disabled={saving || isLast}
          onClick={actions.mergeWithNext}
        >
          Mit nächster verbinden
        </button>
        <button type="button" className="button danger" disabled={saving} onClick={actions.remove}>
          Zeile entfernen
        </button>
      </div>
      <WordTimes line={line} disabled={saving} onChange={actions.changeWordTime} />
    </>
  );
}
