// One row per word of the selected line: its text and its start and end fields.
import type { Line } from "../charts/chartTypes";
import { NumberField } from "./NumberField";

export interface WordTimesProps {
  line: Line;
  disabled: boolean;
  onChange(index: number, bound: "start" | "end", value: number): void;
}

export function WordTimes({ line, disabled, onChange }: WordTimesProps) {
  return (
    <details className="word-times">
      <summary>Wortzeiten verfeinern ({line.words.length})</summary>
      <div className="word-head" aria-hidden="true">
        <span>Wort</span>
        <span>Start (ms)</span>
        <span>Ende (ms)</span>
      </div>
      <ol>
        {line.words.map((word, index) => (
          <li key={index} className="word-row">
            <span className="word-text">{word.text}</span>
            <NumberField
              label={`Wort ${index + 1} Start`}
              value={word.startMs}
              min={line.startMs}
              max={line.endMs}
              disabled={disabled}
              onCommit={(value) => onChange(index, "start", value)}
            />
            <NumberField
              label={`Wort ${index + 1} Ende`}
              value={word.endMs}
              min={line.startMs}
              max={line.endMs}
              disabled={disabled}
              onCommit={(value) => onChange(index, "end", value)}
            />
          </li>
        ))}
      </ol>
    </details>
  );
}
