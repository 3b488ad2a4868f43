// The local attempts at the current line, each with listening, upload and select, and delete.
import { Play, Upload } from "lucide-react";
import { PlacedMessages } from "./PlacedMessages";
import { takePlace, takesOfLine } from "./studioMessages";
import { takeSummary, uploadLabel } from "./takeRules";
import { scoreFigures, suggestedTakes, suggestionText } from "./takeScores";
import type { Studio } from "./useRecordingStudio";

export function TakeList({ studio }: { studio: Studio }) {
  const takes = takesOfLine(studio.localTakes, studio.current?.id);
  const { locked } = studio;
  if (takes.length === 0) return null;
  const suggested = suggestedTakes(takes).get(studio.current?.id ?? "");
  return (
    <ol className="studio-takes" aria-label="Versuche dieser Zeile">
      {takes.map((take, index) => {
        const server = studio.serverTakes.find((row) => row.id === take.id);
        const selected = server?.selected === true;
        return (
          <li key={take.id} className="studio-take">
            <span className="studio-take-name">
              Lokaler Versuch {index + 1}
              {take.id === suggested && <span className="studio-take-suggested">{suggestionText}</span>}
            </span>
            <span className="studio-take-state">{takeSummary(take, server)}</span>
            <p className="studio-take-figures" aria-label="Werte">
              {scoreFigures(take.score).map((figure) => (
                <span key={figure}>{figure}</span>
              ))}
            </p>
            <button
              type="button"
              className="button"
              disabled={locked}
              onClick={() => void studio.start("preview", { take })}
            >
              <Play aria-hidden="true" size={16} />
              Anhören
            </button>
            <button
              type="button"
              className="button"
              disabled={locked || selected}
              onClick={() => void studio.uploadTake(take)}
            >
              <Upload aria-hidden="true" size={16} />
              {uploadLabel(server)}
            </button>
            <button
              type="button"
              className="text-button"
              disabled={locked || selected}
              onClick={() => void studio.removeLocalTake(take)}
            >
              Löschen
            </button>
            <PlacedMessages studio={studio} at={takePlace(take.id)} />
          </li>
        );
      })}
    </ol>
  );
}
