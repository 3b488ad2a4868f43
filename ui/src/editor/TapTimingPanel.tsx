// "Timing tippen": plays from shortly before the selected line; every key press marks the next
// word's start, holding marks its length. "Übernehmen" turns the taps into one edit.
import { useEffect, useRef, useState } from "react";
import type { Line } from "../charts/chartTypes";
import type { Tap } from "./tapTiming";
import type { EditorListening } from "./useEditorListening";

export const tapLeadInMs = 2000;
export const tapTailMs = 1000;

export interface TapTimingPanelProps {
  listening: EditorListening;
  line: Line | null;
  saving: boolean;
  onTaps(line: Line, taps: Tap[]): void;
}

export function TapTimingPanel({ listening, line, saving, onTaps }: TapTimingPanelProps) {
  const [tapping, setTapping] = useState<Line | null>(null);
  const [taps, setTaps] = useState<Tap[]>([]);
  const target = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (tapping) target.current?.focus();
  }, [tapping]);

  if (!listening.available) return null;
  const start = async () => {
    if (!line) return;
    setTaps([]);
    if (await listening.play(Math.max(0, line.startMs - tapLeadInMs), line.endMs + tapTailMs))
      setTapping(line);
  };
  const finish = (take: boolean) => {
    listening.stop();
    if (take && tapping) onTaps(tapping, taps);
    setTapping(null);
  };
  if (!tapping) {
    return (
      <button
        type="button"
        className="button secondary"
        disabled={saving || !line || line.words.length === 0 || listening.preparing}
        onClick={() => void start()}
      >
        Timing tippen
      </button>
    );
  }
  const next = tapping.words[taps.length];
  return (
    <div
      ref={target}
      className="tap-target"
      tabIndex={0}
      role="group"
      aria-label="Timing tippen"
      onKeyDown={(event) => {
        const onButton = (event.target as HTMLElement).tagName === "BUTTON";
        if (event.repeat || onButton || event.key === "Escape" || event.key === "Tab") return;
        event.preventDefault();
        const at = listening.songTimeAt(performance.now());
        setTaps((list) => [...list, { downMs: at, upMs: null }]);
      }}
      onKeyUp={(event) => {
        const at = listening.songTimeAt(performance.now());
        setTaps((list) =>
          list.map((tap, i) =>
            i === list.length - 1 && tap.upMs === null && event.key !== "Tab" ? { ...tap, upMs: at } : tap,
          ),
        );
      }}
    >
      <p>
        Drücke eine Taste, wenn das nächste Wort beginnt; halte sie so lange, wie es klingt.{" "}
        {next ? `Nächstes Wort: „${next.text}“.` : "Alle Wörter sind getippt."}
      </p>
      <p className="hint">
        {taps.length} von {tapping.words.length} Wörtern getippt
        {listening.latencyMs !== 0 ? `; Latenz ${Math.round(listening.latencyMs)} ms wird abgezogen.` : "."}
      </p>
      <div className="line-actions">
        <button type="button" className="button" disabled={taps.length === 0} onClick={() => finish(true)}>
          Übernehmen
        </button>
        <button type="button" className="button secondary" onClick={() => finish(false)}>
          Abbrechen
        </button>
      </div>
    </div>
  );
}
