// The stage of the reveal: the countdown before the curtain opens, then the current line and
// the voices credited for it.
import type { EngineStatus } from "./audioTypes";
import { stageView, type StageLine } from "./stage";

export interface RevealStageProps {
  status: EngineStatus;
  lines: readonly StageLine[];
  credits: Readonly<Record<string, readonly string[]>>;
  title: string;
}

export function RevealStage({ status, lines, credits, title }: RevealStageProps) {
  const view = stageView(status, lines, credits, title);
  return (
    <section className={view.playing ? "reveal-stage playing" : "reveal-stage"} aria-label="Bühne">
      <p className="stage-above">{view.above}</p>
      <p className="stage-countdown" aria-live="polite">
        {view.countdown}
      </p>
      <p className="stage-line">{view.text}</p>
      <p className="stage-credits">{view.below}</p>
    </section>
  );
}
