// Listening controls: play/stop from the playhead, the selected line, and both volumes.
import type { Line } from "../charts/chartTypes";
import type { EditorListening } from "./useEditorListening";

export interface ListenBarProps {
  listening: EditorListening;
  line: Line | null;
  durationMs: number;
}

export const needsDesktop = "Zum Anhören brauchst du die Desktop-App.";

const seconds = (ms: number) => (ms / 1000).toFixed(2).replace(".", ",");

export function ListenBar({ listening, line, durationMs }: ListenBarProps) {
  if (!listening.available) {
    return (
      <p className="hint listen-bar" role="note">
        {needsDesktop}
      </p>
    );
  }
  const busy = listening.preparing;
  return (
    <div className="listen-bar">
      {listening.playing ? (
        <button type="button" className="button" onClick={listening.stop}>
          Stopp
        </button>
      ) : (
        <button
          type="button"
          className="button"
          disabled={busy}
          onClick={() => void listening.play(listening.playheadMs, durationMs)}
        >
          Abspielen
        </button>
      )}
      <button
        type="button"
        className="button secondary"
        disabled={busy || !line}
        onClick={() => line && void listening.play(line.startMs, line.endMs)}
      >
        Zeile anhören
      </button>
      <span className="listen-position" aria-label="Abspielposition">
        {seconds(listening.playheadMs)} s
      </span>
      <label className="field inline">
        <span>Begleitung</span>
        <input
          type="range"
          min={0}
          max={1}
          step={0.05}
          value={listening.instrumentalGain}
          onChange={(event) => listening.setInstrumentalGain(Number(event.target.value))}
        />
      </label>
      <label className="field inline">
        <span>Gesangsführung</span>
        <input
          type="range"
          min={0}
          max={0.5}
          step={0.05}
          value={listening.guideGain}
          onChange={(event) => listening.setGuideGain(Number(event.target.value))}
        />
      </label>
      {listening.error && (
        <span className="error" role="alert">
          {listening.error}
        </span>
      )}
    </div>
  );
}
