// Every line in chart order: number, text, span in seconds and singers; choosing one selects it.
// A chart may hold 10 000 lines, so only the entries in view (and a few around) are rendered.
import { memo, useLayoutEffect, useRef, useState } from "react";
import type { Line } from "../charts/chartTypes";

export interface LineListProps {
  lines: readonly Line[];
  selectedId: string;
  // Changes when the selected line is to be brought into view (after add, split, merge, undo).
  reveal: number;
  onSelect(id: string): void;
}

// Matches the entry height of the style sheet.
export const rowHeight = 60;
const overscan = 8;
// Before the box is laid out (and where nothing is, as in tests).
const fallbackHeight = 600;

const secondsFormat = new Intl.NumberFormat("de-DE", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
export const seconds = (ms: number) => secondsFormat.format(ms / 1000);

export const LineList = memo(function LineList({ lines, selectedId, reveal, onSelect }: LineListProps) {
  const box = useRef<HTMLDivElement>(null);
  const [top, setTop] = useState(0);
  const [height, setHeight] = useState(fallbackHeight);

  useLayoutEffect(() => {
    const measured = box.current?.clientHeight;
    if (measured) setHeight(measured);
  }, []);

  const selectedRef = useRef(selectedId);
  selectedRef.current = selectedId;
  const linesRef = useRef(lines);
  linesRef.current = lines;
  useLayoutEffect(() => {
    const element = box.current;
    const index = linesRef.current.findIndex((line) => line.id === selectedRef.current);
    if (!element || index < 0 || reveal === 0) return;
    const view = element.clientHeight || fallbackHeight;
    const entryTop = index * rowHeight;
    if (entryTop >= element.scrollTop && entryTop + rowHeight <= element.scrollTop + view) return;
    element.scrollTop = Math.max(0, entryTop - (view - rowHeight) / 2);
    setTop(element.scrollTop);
  }, [reveal]);

  const first = Math.max(0, Math.floor(top / rowHeight) - overscan);
  const last = Math.min(lines.length, Math.ceil((top + height) / rowHeight) + overscan);
  return (
    <div ref={box} className="line-list-box" onScroll={(event) => setTop(event.currentTarget.scrollTop)}>
      <ol
        className="line-list"
        aria-label="Songzeilen"
        style={{ paddingTop: first * rowHeight, paddingBottom: (lines.length - last) * rowHeight }}
      >
        {lines.slice(first, last).map((line, offset) => (
          <LineEntry
            key={line.id}
            line={line}
            number={first + offset + 1}
            selected={line.id === selectedId}
            onSelect={onSelect}
          />
        ))}
      </ol>
    </div>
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
