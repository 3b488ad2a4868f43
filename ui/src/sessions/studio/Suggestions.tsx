// "Vorschläge übernehmen": the suggested take of every line the singer has not picked yet.
import { Sparkles } from "lucide-react";
import { useId } from "react";
import type { Line } from "../../charts/chartTypes";
import { describedBy, DisabledReason } from "../../ui/DisabledReason";
import { takesToAdopt } from "./takeScores";
import type { Studio } from "./useRecordingStudio";

export const nothingToAdoptText = "Für jede Zeile ohne eigene Auswahl fehlt noch ein bewerteter Take.";

export function Suggestions({ studio, myLines }: { studio: Studio; myLines: Line[] }) {
  const reasonId = useId();
  const open = takesToAdopt(myLines, studio.localTakes, studio.serverTakes).length;
  if (studio.localTakes.length === 0) return null;
  const reason = open === 0 ? nothingToAdoptText : "";
  return (
    <div className="studio-suggestions">
      <button
        type="button"
        className="button"
        disabled={studio.locked || open === 0}
        aria-describedby={describedBy(reasonId, reason)}
        onClick={() => void studio.adoptSuggestions()}
      >
        <Sparkles aria-hidden="true" size={16} />
        Vorschläge übernehmen
      </button>
      <DisabledReason id={reasonId} reason={reason} />
      <p className="hint">Übernimmt den besten Take jeder Zeile, die du noch nicht selbst ausgewählt hast.</p>
    </div>
  );
}
