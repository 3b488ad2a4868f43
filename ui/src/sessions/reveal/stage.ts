// What the reveal stage shows for an engine status: the countdown before the start, then the
// line under the position with the voices credited for it.
import type { EngineStatus } from "./audioTypes";

export interface StageLine {
  id: string;
  startMs: number;
  endMs: number;
  text: string;
}

export interface StageView {
  playing: boolean;
  above: string;
  countdown: string;
  text: string;
  below: string;
}

export const instrumentalCredit = "Instrumental · keine Stimme abgegeben";

export function stageView(
  status: EngineStatus,
  lines: readonly StageLine[],
  credits: Readonly<Record<string, readonly string[]>>,
  title: string,
): StageView {
  const waiting = status.running && status.positionMs < 0;
  const position = status.positionMs;
  const line = lines.find((l) => l.startMs <= position && position < l.endMs);
  const names = line ? (credits[line.id] ?? []) : [];
  return {
    playing: status.running && !waiting,
    above: waiting
      ? "Der Vorhang öffnet sich in …"
      : status.running
        ? "Eure Stimmen. Ein Song."
        : "Bereit für euren großen Moment?",
    countdown: waiting ? String(Math.ceil(-position / 1000)) : "♫",
    text: line ? line.text : title,
    below: line ? (names.length > 0 ? names.join(" + ") : instrumentalCredit) : "Lyrafold",
  };
}
