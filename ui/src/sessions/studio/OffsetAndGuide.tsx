// The latency offset field with its save button, and the guide level slider.
import { useId } from "react";
import { describedBy, DisabledReason } from "../../ui/DisabledReason";
import { latencyLimitMs } from "./latencyOffset";
import { PlacedMessages } from "./PlacedMessages";
import { offsetRangeText } from "./studioMessages";
import type { Studio } from "./useRecordingStudio";

export function OffsetAndGuide({ studio }: { studio: Studio }) {
  const offsetId = useId();
  const guideId = useId();
  const reasonId = useId();
  const { locked, latency } = studio;
  const reason = latency.savable ? "" : offsetRangeText;
  return (
    <div className="studio-offset">
      <div className="field">
        <label htmlFor={offsetId}>Latenz-Offset (ms)</label>
        <input
          id={offsetId}
          type="number"
          min={-latencyLimitMs}
          max={latencyLimitMs}
          step={0.1}
          value={latency.text}
          disabled={locked}
          onChange={(event) => latency.setText(event.target.value)}
        />
      </div>
      <button
        type="button"
        className="button"
        disabled={locked || !latency.savable}
        aria-describedby={describedBy(reasonId, reason)}
        onClick={studio.saveOffset}
      >
        Offset speichern
      </button>
      <DisabledReason id={reasonId} reason={reason} />
      <PlacedMessages studio={studio} at="offset" />
      <div className="field">
        <label htmlFor={guideId}>Originalstimme als Guide · {Math.round(studio.guideGain * 100)} %</label>
        <input
          id={guideId}
          type="range"
          min={0}
          max={0.5}
          step={0.05}
          value={studio.guideGain}
          disabled={locked}
          onChange={(event) => studio.setGuideGain(Number(event.target.value))}
        />
      </div>
    </div>
  );
}
