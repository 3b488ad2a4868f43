// The level test with its meter, and the click calibration.
import { useId } from "react";
import { PlacedMessages } from "./PlacedMessages";
import { useLive } from "./useLive";
import type { Studio } from "./useRecordingStudio";

export const tooLoudPeak = 0.95;

export function levelText(peak: number): string {
  return peak > tooLoudPeak
    ? "Zu laut – Mikrofon leiser stellen"
    : "Beim Singen sollte der Pegel unter 90 % bleiben.";
}

export function LevelAndCalibration({ studio }: { studio: Studio }) {
  const hintId = useId();
  const peak = useLive(studio.live, (status) => status.peak ?? 0);
  return (
    <div className="studio-level">
      <div className="studio-level-test">
        <button
          type="button"
          className="button"
          disabled={studio.locked}
          onClick={() => void studio.start("meter")}
        >
          Pegel testen · 10 s
        </button>
        <meter className="studio-meter" aria-label="Mikrofonpegel" min={0} max={1} high={0.9} value={peak} />
        <p className="hint">{levelText(peak)}</p>
        <PlacedMessages studio={studio} at="level" />
      </div>
      <div className="studio-calibration">
        <button
          type="button"
          className="button"
          disabled={studio.locked}
          aria-describedby={hintId}
          onClick={() => void studio.start("calibrate")}
        >
          Mit Klick kalibrieren
        </button>
        <p id={hintId} className="hint">
          Für diesen Test einen Kopfhörer dicht ans Mikrofon halten. Drei leise Klicks, danach wieder
          aufsetzen.
        </p>
        <PlacedMessages studio={studio} at="calibrate" />
      </div>
    </div>
  );
}
