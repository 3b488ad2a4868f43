// The proposed shift after an import, and "Alles verschieben" by a number of milliseconds.
import { useState } from "react";
import type { OffsetProposal } from "../charts/lyrics/offsetFinder";

export interface OffsetControlsProps {
  proposal: OffsetProposal | null;
  saving: boolean;
  onAccept(): void;
  onDismiss(): void;
  onShift(ms: number): void;
}

export function OffsetControls({ proposal, saving, onAccept, onDismiss, onShift }: OffsetControlsProps) {
  const [text, setText] = useState("0");
  return (
    <div className="offset-controls">
      {proposal && (
        <div className="offset-proposal" role="status">
          <span>{proposal.question}</span>
          <button type="button" className="button" disabled={saving} onClick={onAccept}>
            Verschieben
          </button>
          <button type="button" className="button secondary" onClick={onDismiss}>
            Nein, so lassen
          </button>
        </div>
      )}
      <div className="field inline">
        <label htmlFor="shift-all-ms">Verschiebung (ms)</label>
        <input
          id="shift-all-ms"
          type="number"
          step={10}
          value={text}
          disabled={saving}
          onChange={(event) => setText(event.target.value)}
        />
      </div>
      <button
        type="button"
        className="button secondary"
        disabled={saving}
        onClick={() => onShift(text.trim() === "" ? Number.NaN : Number(text))}
      >
        Alles verschieben
      </button>
      <span className="hint">Positiv verschiebt den Liedtext später, negativ früher.</span>
    </div>
  );
}
