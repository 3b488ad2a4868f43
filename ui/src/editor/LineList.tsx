// Every line in chart order: number, text, span in seconds and singers; choosing one selects it.
import { memo } from "react";
import type { Line } from "../charts/chartTypes";

export interface LineListProps {
  lines: readonly Line[];
  selectedId: string;
  onSelect(id: string): void;
}

const seconds = (ms: number) => (ms / 1000).toFixed(2);

export const LineList = memo(function LineList({ lines, selectedId, onSelect }: LineListProps) {
  return (
    <ol className="line-list" aria-label="Songzeilen">
      {lines.map((line, index) => (
        <LineEntry
          key={line.id}
          line={line}
          number={index + 1}
          selected={line.id === selectedId}
          onSelect={onSelect}
        />
      ))}
    </ol>
  );
});

interface LineEntryProps {
  line: Line;
  number: number;
  selected: boolean;
  onSelect(id: string): void;
}

const LineEntry = memo(function LineEntry({ line, number, selected, onSelect }: LineEntryProps) {
  return (
    <li>
      <button
        type="button"
        className="line-entry"
        aria-current={selected ? "true" : undefined}
        onClick={() => onSelect(line.id)}
      >
        <span className="line-number">{String(number).padStart(2, "0")}</span>
        <span className="line-body">
          <strong className="line-text">{line.text || "Leere Zeile"}</strong>
          <span className="line-meta">
            {seconds(line.startMs)}–{seconds(line.endMs)} s · {line.singers.join(" + ")}
          </span>
        </span>
      </button>
    </li>
  );
});
