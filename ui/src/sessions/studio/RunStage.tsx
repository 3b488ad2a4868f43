// While a recording runs, the stage takes the window: the line with a sweep over its words, the
// next line, the countdown, the run's progress and the input level. Escape or "Abbrechen" stops.
// Each moving part follows the live status on its own; the stage itself re-renders only when the
// line or the countdown changes.
import { Square } from "lucide-react";
import { useEffect, useRef } from "react";
import type { LiveStatus } from "./liveStatus";
import { stageLineIndex, type RunRange } from "./runStage";
import { companionText, countdownText, secondsToLine } from "./stage";
import { StageLevel } from "./StageLevel";
import { StageProgress } from "./StageProgress";
import { SweptLine } from "./SweptLine";
import { useLive } from "./useLive";

export interface RunStageProps {
  run: RunRange;
  live: LiveStatus;
  phase: string;
  part: string;
  onStop: () => void;
}

export function RunStage({ run, live, phase, part, onStop }: RunStageProps) {
  const index = useLive(live, (status) => stageLineIndex(run, status.positionMs));
  const current = index < 0 ? undefined : run.lines[index];
  const next = index < 0 ? undefined : run.lines[index + 1];
  const countdown = useLive(live, (status) =>
    countdownText(current, true, secondsToLine(current, status.positionMs)),
  );
  const stop = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    stop.current?.focus();
    // The page under the stage is neither seen nor painted while the stage changes (without
    // compositing every change repaints what lies beneath it).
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
        <span className="run-stage-phase">{phase}</span>
        <StageLevel live={live} />
        <button ref={stop} type="button" className="button danger" onClick={onStop}>
          <Square aria-hidden="true" size={16} />
          Abbrechen
        </button>
      </div>
      <p className="run-stage-countdown" data-testid="countdown">
        {countdown}
      </p>
      {current ? <SweptLine line={current} live={live} /> : <p className="run-stage-line">♫</p>}
      {current && <p className="run-stage-companions">{companionText(current, part)}</p>}
      <p className="run-stage-next">{next ? `Danach: ${next.text}` : ""}</p>
      <StageProgress run={run} live={live} />
      <p className="hint run-stage-hint">Esc oder „Abbrechen“ beendet die Aufnahme.</p>
    </div>
  );
}
