// Before handing in: each of my lines with the figures of its chosen take.
import { useId } from "react";
import type { Line } from "../../charts/chartTypes";
import { chosenFigures } from "./takeScores";
import type { Studio } from "./useRecordingStudio";

export function HandInSummary({ studio, myLines }: { studio: Studio; myLines: Line[] }) {
  const headingId = useId();
  if (myLines.length === 0) return null;
  const rows = chosenFigures(myLines, studio.localTakes, studio.serverTakes);
  return (
    <section className="studio-summary" aria-labelledby={headingId}>
      <h4 id={headingId}>Deine Auswahl</h4>
      <table>
        <thead>
          <tr>
            <th scope="col">Zeile</th>
            <th scope="col">Gewählter Take</th>
          </tr>
        </thead>
        <tbody>
          {rows.map(({ line, text }) => (
            <tr key={line.id}>
              <td>{line.text}</td>
              <td>{text}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}
