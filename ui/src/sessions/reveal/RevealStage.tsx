// The stage of the reveal: the countdown before the curtain opens with how closely this machine
// meets the band's start, then the current line and the voices credited for it.
import type { EngineStatus } from "./audioTypes";
import type { RevealSync } from "./playMix";
import { stageView, type StageLine } from "./stage";
import { syncNote } from "./syncText";

export interface RevealStageProps {
  status: EngineStatus;
  sync: RevealSync | null;
  lines: readonly StageLine[];
  credits: Readonly<Record<string, readonly string[]>>;
  title: string;
}

export function RevealStage({ status, sync, lines, credits, title }: RevealStageProps) {
  const view = stageView(status, lines, credits, title);
  const note = status.running && sync ? syncNote(sync) : null;
  return (
    <section className={view.playing ? "reveal-stage playing" : "reveal-stage"} aria-label="Bühne">
      <p className="stage-above">{view.above}</p>
      <div className="stage-count">
        <p className="stage-countdown" aria-live="polite">
          {view.countdown}
        </p>
        {note && <p className="stage-sync">{note.text}</p>}
      </div>
      {note?.slow && <p className="stage-slow">{note.slow}</p>}
      <p className="stage-line">{view.text}</p>
      <p className="stage-credits">{view.below}</p>
    </section>
  );
}
