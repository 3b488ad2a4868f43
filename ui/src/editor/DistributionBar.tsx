// Casting all lines at once, and adding a line.
export interface DistributionBarProps {
  partsCount: number;
  saving: boolean;
  onPartsCount(n: number): void;
  onAutoAssign(): void;
  onAddLine(): void;
}

const choices = [2, 3, 4, 5, 6, 7, 8];

export function DistributionBar({
  partsCount,
  saving,
  onPartsCount,
  onAutoAssign,
  onAddLine,
}: DistributionBarProps) {
  return (
    <div className="distribution-bar">
      <div className="field inline">
        <label htmlFor="parts-count">Parts</label>
        <select
          id="parts-count"
          value={partsCount}
          disabled={saving}
          onChange={(event) => onPartsCount(Number(event.target.value))}
        >
          {choices.map((n) => (
            <option key={n} value={n}>
              {n} Stimmen
            </option>
          ))}
        </select>
      </div>
      <button type="button" className="button secondary" disabled={saving} onClick={onAutoAssign}>
        Automatisch verteilen
      </button>
      <span className="hint">Reihum; wiederholte Textzeilen singen alle.</span>
      <button type="button" className="button secondary" disabled={saving} onClick={onAddLine}>
        Zeile hinzufügen
      </button>
    </div>
  );
}
