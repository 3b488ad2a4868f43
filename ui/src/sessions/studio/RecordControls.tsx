// The line choice, the record buttons, "Abbrechen" while the engine runs, and the upload progress.
import { Mic, Square } from "lucide-react";
import { useId } from "react";
import type { Line } from "../../charts/chartTypes";
import { describedBy, DisabledReason } from "../../ui/DisabledReason";
import { PlacedMessages } from "./PlacedMessages";
import { recordHint } from "./studioMessages";
import type { Studio } from "./useRecordingStudio";

export function RecordControls({ studio, myLines }: { studio: Studio; myLines: Line[] }) {
  const lineId = useId();
  const reasonId = useId();
  const { locked } = studio;
  const reason = recordHint(studio.headphones, studio.stems.instrumental !== "");
  const cannotRecord = locked || reason !== "";
  return (
    <div className="studio-record">
      <div className="field">
        <label htmlFor={lineId}>Zeile wählen</label>
        <select
          id={lineId}
          value={studio.current?.id ?? ""}
          disabled={locked}
          onChange={(event) => studio.setSelectedLineId(event.target.value)}
        >
          {myLines.map((line, index) => (
            <option key={line.id} value={line.id}>
              {index + 1}. {line.text}
            </option>
          ))}
        </select>
      </div>
      <div className="studio-buttons">
        <button
          type="button"
          className="button primary"
          disabled={cannotRecord}
          aria-describedby={describedBy(reasonId, reason)}
          onClick={() => void studio.start("record")}
        >
          <Mic aria-hidden="true" size={16} />
          Diese Zeile aufnehmen
        </button>
        <button
          type="button"
          className="button"
          disabled={cannotRecord}
          aria-describedby={describedBy(reasonId, reason)}
          onClick={() => void studio.start("record", { all: true })}
        >
          Alle meine Zeilen
        </button>
        {studio.status.running && (
          <button type="button" className="button danger" onClick={studio.stopRun}>
            <Square aria-hidden="true" size={16} />
            Abbrechen
          </button>
        )}
      </div>
      <DisabledReason id={reasonId} reason={reason} />
      <PlacedMessages studio={studio} at="record" />
      <p className="hint">
        Vier Sekunden Vorlauf. Wiederholungen bleiben lokal; du entscheidest, welcher Take in den Mix kommt.
      </p>
      {studio.uploading && (
        <div className="studio-upload">
          <progress aria-label="Upload" max={100} value={studio.progress} />
          <button type="button" className="button" onClick={studio.pauseUpload}>
            Upload pausieren
          </button>
        </div>
      )}
    </div>
  );
}
