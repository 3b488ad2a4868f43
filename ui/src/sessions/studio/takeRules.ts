// The takes as the studio counts and lists them: local attempts joined with the server's rows.
import type { Line } from "../../charts/chartTypes";
import { engineRate, type LocalTake, type ServerTake } from "./studioTypes";

/** My lines that have a selected, fully uploaded take on the server, from any computer. */
export function linesCovered(myLines: readonly Line[], serverTakes: readonly ServerTake[]): number {
  const covered = new Set(
    serverTakes.filter((take) => take.selected && take.upload_complete).map((take) => take.line_id),
  );
  return myLines.filter((line) => covered.has(line.id)).length;
}

export function takeStateText(server: ServerTake | undefined): string {
  if (server?.selected) return "Für den Mix ausgewählt";
  if (server?.upload_complete) return "Hochgeladen";
  return "Lokal gespeichert";
}

export function takeSummary(take: LocalTake, server: ServerTake | undefined): string {
  return `${(take.durationSamples / engineRate).toFixed(1)} s · ${takeStateText(server)}`;
}

export function uploadLabel(server: ServerTake | undefined): string {
  return server?.upload_complete ? "Auswählen" : "Hochladen & auswählen";
}

export function currentLine(myLines: readonly Line[], selectedId: string): Line | undefined {
  return myLines.find((line) => line.id === selectedId) ?? myLines[0];
}

export function canHandIn(
  myLines: readonly Line[],
  serverTakes: readonly ServerTake[],
  finished: boolean,
): boolean {
  return !finished && myLines.length > 0 && linesCovered(myLines, serverTakes) === myLines.length;
}
