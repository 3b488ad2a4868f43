// The stage's input level, stepped so that a steady voice does not repaint it.
import type { LiveStatus } from "./liveStatus";
import { steppedLevel } from "./runStage";
import { useLive } from "./useLive";

export function StageLevel({ live }: { live: LiveStatus }) {
  const level = useLive(live, (status) => steppedLevel(status.peak));
  return (
    <meter className="run-stage-meter" aria-label="Eingangspegel" min={0} max={1} high={0.9} value={level} />
  );
}
