// A take's figures as a singer reads them, and which take of each line the studio suggests.
import type { Line } from "../../charts/chartTypes";
import type { LocalTake, ServerTake, TakeScore } from "./studioTypes";

export const noScoreText = "Keine Werte: vor der Bewertung aufgenommen.";
export const suggestionText = "Vorschlag";

const whole = new Intl.NumberFormat("de-DE", { maximumFractionDigits: 0 });

/** Short German figures, the most telling first. */
export function scoreFigures(score: TakeScore | undefined): string[] {
  if (!score) return [noScoreText];
  const figures: string[] = [];
  if (score.tooQuiet) figures.push("zu leise");
  if (score.medianCents === null) figures.push("keine Tonhöhe erkannt");
  else figures.push(`Treffsicherheit ${whole.format(score.inTunePercent)} %`);
  if (score.timingMs !== null) {
    const ms = Math.round(Math.abs(score.timingMs));
    if (ms < 5) figures.push("genau im Takt");
    else figures.push(`${ms} ms ${score.timingMs > 0 ? "zu spät" : "zu früh"}`);
  }
  if (score.clipping) figures.push("übersteuert");
  if (score.bleedDb !== null) figures.push(`Instrumental im Mikrofon (${whole.format(score.bleedDb)} dB)`);
  figures.push(`Spitze ${whole.format(score.peakDbfs)} dBFS`);
  return figures;
}

/**
 * How good a take is for the mix: its in-tune share, less for clipping, the instrumental in the
 * microphone and phrasing off the beat. Null: never suggested (no figures, too quiet, no pitch).
 */
export function takeRank(score: TakeScore | undefined): number | null {
  if (!score || score.tooQuiet || score.medianCents === null) return null;
  const offBeat = score.timingMs === null ? 0 : Math.min(30, Math.abs(score.timingMs) / 10);
  return score.inTunePercent - (score.clipping ? 25 : 0) - (score.bleedDb !== null ? 10 : 0) - offBeat;
}

/** The suggested take of each line (line id → take id); the earlier take wins a tie. */
export function suggestedTakes(takes: readonly LocalTake[]): Map<string, string> {
  const best = new Map<string, { id: string; rank: number }>();
  for (const take of takes) {
    const rank = takeRank(take.score);
    if (rank === null) continue;
    const held = best.get(take.lineId);
    if (!held || rank > held.rank) best.set(take.lineId, { id: take.id, rank });
  }
  return new Map([...best].map(([line, { id }]) => [line, id]));
}

/** Lines the singer has picked a take for: a selected row on the server. */
export function pickedLines(serverTakes: readonly ServerTake[]): Set<string> {
  return new Set(serverTakes.filter((take) => take.selected).map((take) => take.line_id));
}

/** "Vorschläge übernehmen": the suggested takes of the lines without the singer's own pick. */
export function takesToAdopt(
  myLines: readonly Line[],
  localTakes: readonly LocalTake[],
  serverTakes: readonly ServerTake[],
): LocalTake[] {
  const suggested = suggestedTakes(localTakes);
  const picked = pickedLines(serverTakes);
  return myLines.flatMap((line) => {
    if (picked.has(line.id)) return [];
    const take = localTakes.find((candidate) => candidate.id === suggested.get(line.id));
    return take ? [take] : [];
  });
}

/** The hand-in summary: each of my lines with its chosen take's figures. */
export function chosenFigures(
  myLines: readonly Line[],
  localTakes: readonly LocalTake[],
  serverTakes: readonly ServerTake[],
): { line: Line; text: string }[] {
  return myLines.map((line) => {
    const chosen = serverTakes.find((take) => take.selected && take.line_id === line.id);
    if (!chosen) return { line, text: "Noch kein Take ausgewählt." };
    const local = localTakes.find((take) => take.id === chosen.id);
    if (!local) return { line, text: "Auf einem anderen Rechner aufgenommen; keine Werte hier." };
    return { line, text: scoreFigures(local.score).join(" · ") };
  });
}
