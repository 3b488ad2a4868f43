// The stage's current line: each word gets the sung colour laid over it as far as it is sung.
import { Fragment, memo } from "react";
import type { Line, Word } from "../../charts/chartTypes";
import type { LiveStatus } from "./liveStatus";
import { steppedSweep } from "./runStage";
import { stageWords } from "./stage";
import { useLive } from "./useLive";

function SweptWord({ word, live }: { word: Word; live: LiveStatus }) {
  const sweep = useLive(live, (status) => steppedSweep(word, status.positionMs));
  return (
    <span className="run-stage-word">
      {word.text}
      {/* Clipped, not resized: the sweep then moves without a layout. Read once, hidden here. */}
      <span
        className="run-stage-sweep"
        aria-hidden="true"
        style={{ clipPath: `inset(0 ${Math.round((1 - sweep) * 100)}% 0 0)` }}
      >
        {word.text}
      </span>
    </span>
  );
}

export const SweptLine = memo(function SweptLine({ line, live }: { line: Line; live: LiveStatus }) {
  const words = stageWords(line);
  if (!words) return <p className="run-stage-line">{line.text}</p>;
  return (
    <p className="run-stage-line">
      {words.map((word, index) => (
        <Fragment key={index}>
          <SweptWord word={word} live={live} />{" "}
        </Fragment>
      ))}
    </p>
  );
});
