// While a recording runs, the stage takes the window: the line with a sweep over its words, the
// next line, the countdown, the run's progress and the input level. Escape or "Abbrechen" stops.
import { Square } from "lucide-react";
import { Fragment, useEffect, useRef } from "react";
import type { Line } from "../../charts/chartTypes";
import { companionText, countdownText, secondsToLine, stageWords } from "./stage";
import { runProgress, stageLines, wordSweep, type RunRange } from "./runStage";
import type { AudioStatus } from "./studioTypes";

export interface RunStageProps {
  run: RunRange;
  status: AudioStatus;
  part: string;
  onStop: () => void;
}

function SweptLine({ line, positionMs }: { line: Line; positionMs: number }) {
  const words = stageWords(line);
  if (!words) return <p className="run-stage-line">{line.text}</p>;
  return (
    <p className="run-stage-line">
      {words.map((word, index) => (
        <Fragment key={index}>
          <span className="run-stage-word">
            {word.text}
            {/* The sung colour laid over the word, as wide as the word is sung; read once. */}
            <span
              className="run-stage-sweep"
              aria-hidden="true"
              style={{ width: `${wordSweep(word, positionMs) * 100}%` }}
            >
              {word.text}
            </span>
          </span>{" "}
        </Fragment>
      ))}
    </p>
  );
}

export function RunStage({ run, status, part, onStop }: RunStageProps) {
  const { positionMs } = status;
  const { current, next } = stageLines(run, positionMs);
  const countdown = countdownText(current, true, secondsToLine(current, positionMs));
  const stop = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    stop.current?.focus();
    // The page under the stage is neither seen nor painted while the stage changes ten times a
    // second (without compositing every change repaints what lies beneath it).
    const page = document.documentElement.classList;
    page.add("staged");
    return () => page.remove("staged");
  }, []);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onStop();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onStop]);
  return (
    <div className="run-stage" role="dialog" aria-modal="true" aria-label="Bühne">
      <div className="run-stage-top">
        <span className="run-stage-phase">{status.phase}</span>
        <meter
          className="run-stage-meter"
          aria-label="Eingangspegel"
          min={0}
          max={1}
          high={0.9}
          value={status.peak ?? 0}
        />
        <button ref={stop} type="button" className="button danger" onClick={onStop}>
          <Square aria-hidden="true" size={16} />
          Abbrechen
        </button>
      </div>
      <p className="run-stage-countdown" data-testid="countdown">
        {countdown}
      </p>
      {current ? <SweptLine line={current} positionMs={positionMs} /> : <p className="run-stage-line">♫</p>}
      {current && <p className="run-stage-companions">{companionText(current, part)}</p>}
      <p className="run-stage-next">{next ? `Danach: ${next.text}` : ""}</p>
      <progress
        className="run-stage-progress"
        aria-label="Fortschritt der Aufnahme"
        max={1}
        value={runProgress(run, positionMs)}
      />
      <p className="hint run-stage-hint">Esc oder „Abbrechen“ beendet die Aufnahme.</p>
    </div>
  );
}
