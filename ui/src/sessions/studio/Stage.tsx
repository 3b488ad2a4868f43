// The singer's stage: what the engine does, a large countdown, the line with the sung word lit.
import type { Line } from "../../charts/chartTypes";
import { companionText, countdownText, displayedLine, isWordSung, secondsToLine, stageWords } from "./stage";
import type { AudioStatus } from "./studioTypes";

export interface StageProps {
  myLines: Line[];
  current: Line | undefined;
  status: AudioStatus;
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

export function Stage({ myLines, current, status, part }: StageProps) {
  const { running, positionMs } = status;
  const shown = displayedLine(myLines, current, running, positionMs);
  const countdown = countdownText(shown, running, secondsToLine(shown, positionMs));
  // Deliberately no live region: the stage changes ten times a second.
  return (
    <section className="studio-stage" aria-label="Bühne">
      <p className="studio-stage-phase">{running ? status.phase : "Deine nächste Zeile"}</p>
      <p className="studio-countdown" data-testid="countdown">
        {countdown}
      </p>
      {shown && <LineText line={shown} running={running} positionMs={positionMs} />}
      {shown && <p className="studio-stage-companions">{companionText(shown, part)}</p>}
    </section>
  );
}
