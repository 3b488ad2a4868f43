// The singer's stage: what the engine does, a large countdown, the line with the sung word lit.
import type { Line } from "../../charts/chartTypes";
import { companionText, countdownText, displayedLine, isWordSung, secondsToLine, stageWords } from "./stage";
import type { LiveStatus } from "./liveStatus";
import { useLive } from "./useLive";

export interface StageProps {
  myLines: Line[];
  current: Line | undefined;
  running: boolean;
  phase: string;
  live: LiveStatus;
  part: string;
}

function LineText({ line, running, positionMs }: { line: Line; running: boolean; positionMs: number }) {
  const words = stageWords(line);
  if (!words) return <p className="studio-stage-line">{line.text}</p>;
  return (
    <p className="studio-stage-line">
      {words.map((word, index) => (
        <span
          key={index}
          className={isWordSung(word, running, positionMs) ? "studio-word sung" : "studio-word"}
        >
          {word.text}{" "}
        </span>
      ))}
    </p>
  );
}

export function Stage({ myLines, current, running, phase, live, part }: StageProps) {
  // Only this section follows the position, and only while a run plays.
  const positionMs = useLive(live, (status) => (running ? status.positionMs : 0));
  const shown = displayedLine(myLines, current, running, positionMs);
  const countdown = countdownText(shown, running, secondsToLine(shown, positionMs));
  // Deliberately no live region: the stage changes ten times a second.
  return (
    <section className="studio-stage" aria-label="Bühne">
      <p className="studio-stage-phase">{running ? phase : "Deine nächste Zeile"}</p>
      <p className="studio-countdown" data-testid="countdown">
        {countdown}
      </p>
      {shown && <LineText line={shown} running={running} positionMs={positionMs} />}
      {shown && <p className="studio-stage-companions">{companionText(shown, part)}</p>}
    </section>
  );
}
