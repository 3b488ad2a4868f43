// The thin bar of how far the run has come.
import type { LiveStatus } from "./liveStatus";
import { steppedProgress, type RunRange } from "./runStage";
import { useLive } from "./useLive";

export function StageProgress({ run, live }: { run: RunRange; live: LiveStatus }) {
  const progress = useLive(live, (status) => steppedProgress(run, status.positionMs));
  return (
    <progress className="run-stage-progress" aria-label="Fortschritt der Aufnahme" max={1} value={progress} />
  );
}
