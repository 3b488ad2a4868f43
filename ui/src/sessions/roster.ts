// The cast as the session view shows it: one entry per part P1…Pn, who still is missing, who
// may start, and each entry's detail line.
import type { Chart, Line, PartName } from "../charts/chartTypes";
import type { PlayerRow, SessionStatus } from "./sessionTypes";

export interface CastEntry {
  part: PartName;
  player: PlayerRow | null;
}

export function partsUpTo(count: number): PartName[] {
  return Array.from({ length: count }, (_, i) => `P${i + 1}` as PartName);
}

// A player whose part lies outside P1…Pn has no entry.
export function castEntries(players: readonly PlayerRow[], count: number): CastEntry[] {
  return partsUpTo(count).map((part) => ({ part, player: players.find((p) => p.part === part) ?? null }));
}

export function lobbyFull(players: readonly PlayerRow[], count: number): boolean {
  return players.length >= count;
}

export function mayStartRecording(players: readonly PlayerRow[], count: number): boolean {
  return players.length === count && players.every((player) => player.ready);
}

export const partFreeText = "Noch ist ein Part frei.";
export const notAllReadyText = "Noch sind nicht alle bereit.";

/** Why "Aufnahme freigeben" is disabled, or empty when the cast allows the start. */
export function startRecordingHint(players: readonly PlayerRow[], count: number): string {
  if (players.length < count) return partFreeText;
  return players.every((player) => player.ready) ? "" : notAllReadyText;
}

export function linesOfPart(chart: Chart | null, part: string): Line[] {
  return chart ? chart.lines.filter((line) => line.singers.includes(part)) : [];
}

// Handed-in take markers (one per selected, uploaded take) counted per user.
export function countMarkers(markers: readonly { user_id: string }[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const { user_id } of markers) counts.set(user_id, (counts.get(user_id) ?? 0) + 1);
  return counts;
}

export interface DetailInput {
  player: PlayerRow | null;
  status: SessionStatus;
  handedIn: number;
  lineCount: number;
  isHost: boolean;
}

export function castDetail({ player, status, handedIn, lineCount, isHost }: DetailInput): string {
  if (!player) return "Noch frei";
  const host = isHost ? " · Host" : "";
  if (status === "lobby") return (player.ready ? "Bereit" : "Noch nicht bereit") + host;
  const state = player.finished
    ? "Abgegeben"
    : status === "recording"
      ? "Aufnahme offen"
      : "Vorhandene Takes";
  return `${handedIn} / ${lineCount} Zeilen · ${state}${host}`;
}

export function lineStart(line: Line): string {
  return `${(line.startMs / 1000).toFixed(1)} s`;
}

export function lineSingers(line: Line): string {
  return line.singers.length > 1 ? `Gemeinsam: ${line.singers.join(" + ")}` : "Dein Solo";
}
