// The stage's input level: the loudest peak of each half second, in steps, so the meter changes
// at most twice a second.
import { useEffect, useState } from "react";
import type { LiveStatus } from "./liveStatus";
import { holdLevel, silentHold } from "./runStage";

export function StageLevel({ live }: { live: LiveStatus }) {
  const [level, setLevel] = useState(0);
  useEffect(() => {
    let hold = silentHold;
    return live.subscribe(() => {
      const { peak, positionMs } = live.get();
      hold = holdLevel(hold, peak, positionMs);
      setLevel(hold.shown);
    });
  }, [live]);
  return (
    <meter className="run-stage-meter" aria-label="Eingangspegel" min={0} max={1} high={0.9} value={level} />
  );
}
