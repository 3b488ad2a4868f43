// What the stage shows: the line to sing next, the countdown to it and the word being sung.
import type { Line, Word } from "../../charts/chartTypes";

export const nowText = "Du bist dran!";
export const restText = "♫";

export function displayedLine(
  myLines: readonly Line[],
  current: Line | undefined,
  running: boolean,
  positionMs: number,
) {
  if (!running) return current;
  return myLines.find((line) => line.endMs >= positionMs);
}

export function secondsToLine(line: Line | undefined, positionMs: number): number {
  if (!line) return 0;
  // `+ 0` turns a negative zero into zero.
  return Math.ceil((line.startMs - positionMs) / 1000) + 0;
}

export function countdownText(line: Line | undefined, running: boolean, seconds: number): string {
  if (running && seconds >= 1 && seconds <= 4) return String(seconds);
  if (running && line && seconds <= 0) return nowText;
  return restText;
}

/** The words to show one by one, or null when they do not spell the line text. */
export function stageWords(line: Line): Word[] | null {
  if (line.words.length === 0) return null;
  const joined = line.words.map((word) => word.text).join(" ");
  return joined.trim() === line.text.trim() ? line.words : null;
}

export function isWordSung(word: Word, running: boolean, positionMs: number): boolean {
  return running && positionMs >= word.startMs && positionMs < word.endMs;
}

export function companionText(line: Line, myPart: string): string {
  if (line.singers.length <= 1) return "Dein Solo";
  return `Gemeinsam mit ${line.singers.filter((singer) => singer !== myPart).join(" + ")}`;
}
