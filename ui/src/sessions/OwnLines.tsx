// "Deine Zeilen": the session chart's lines of my part, in chart order.
import type { Chart } from "../charts/chartTypes";
import { lineSingers, lineStart, linesOfPart } from "./roster";

export function OwnLines({ chart, part }: { chart: Chart; part: string }) {
  const lines = linesOfPart(chart, part);
  return (
    <section className="card own-lines" aria-labelledby="own-lines-title">
      <h3 id="own-lines-title">Deine Zeilen · {part}</h3>
      {lines.length === 0 ? (
        <p className="hint">
          Dieser Part hat noch keine Zeilen. Bitte den Host vor dem Start um eine andere Verteilung bitten.
        </p>
      ) : (
        <ol className="lines" aria-labelledby="own-lines-title">
          {lines.map((line) => (
            <li key={line.id} className="line">
              <span className="line-start">{lineStart(line)}</span>
              <span className="line-text">{line.text}</span>
              <span className="line-singers">{lineSingers(line)}</span>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
