// Where each studio message shows (beside the control that started it), which message a run's end
// leaves, and why a disabled control is disabled.
import type { Line } from "../../charts/chartTypes";
import { linesCovered } from "./takeRules";
import type { AudioStatus, LocalTake, ServerTake, StudioMode } from "./studioTypes";

/** A control that starts actions, or "general" for what no control started (opening, the poll). */
export type Place =
  | "general"
  | "devices"
  | "level"
  | "calibrate"
  | "offset"
  | "audio"
  | "record"
  | "takes"
  | "handIn"
  | `take:${string}`;

export interface StudioMessage {
  kind: "alert" | "status";
  text: string;
  place: Place;
}

export const takePlace = (takeId: string): Place => `take:${takeId}`;

export function runPlace(mode: StudioMode, takeId?: string): Place {
  switch (mode) {
    case "record":
      return "record";
    case "meter":
      return "level";
    case "calibrate":
      return "calibrate";
    case "preview":
      return takeId ? takePlace(takeId) : "takes";
  }
}

/** A take's message moves to the end of the take list while that take is not listed. */
export function shownPlace(place: Place, listedTakeIds: readonly string[]): Place {
  if (!place.startsWith("take:")) return place;
  return listedTakeIds.includes(place.slice("take:".length)) ? place : "takes";
}

export function messagesAt(
  messages: readonly StudioMessage[],
  place: Place,
  listedTakeIds: readonly string[],
): StudioMessage[] {
  return messages.filter((message) => message.text && shownPlace(message.place, listedTakeIds) === place);
}

export function takesOfLine(localTakes: readonly LocalTake[], lineId: string | undefined): LocalTake[] {
  return localTakes.filter((take) => take.lineId === lineId);
}

export const noSignalText = "Kein Signal vom Mikrofon — ist das richtige Gerät gewählt?";

// Below this peak (−80 dBFS) a level test heard nothing: even a quiet room lifts a live
// microphone's noise above it, a muted or wrong input stays at zero.
export const silentPeak = 0.0001;

export const calibratedText = (latencyMs: number) =>
  `Klick-Offset: ${latencyMs.toFixed(1)} ms. Mit „Offset speichern“ übernehmen.`;

/**
 * The notice a run leaves when it ends: the measured click offset, or the warning that a level
 * test that ran its full length never heard the microphone (`loudest`: the largest peak seen).
 */
export function runEndNotice(mode: StudioMode | null, status: AudioStatus, loudest: number): string {
  if (typeof status.latencyMs === "number") return calibratedText(status.latencyMs);
  const fullLevelTest = mode === "meter" && status.phase === "Fertig" && !status.error;
  return fullLevelTest && loudest < silentPeak ? noSignalText : "";
}

export const headphonesFirstText = "Bitte zuerst bestätigen, dass du Kopfhörer nutzt.";
export const instrumentalFirstText = "Bitte zuerst das Instrumental laden.";

/** Why the record buttons are disabled; a passing lock (busy, running) needs no words. */
export function recordHint(headphones: boolean, instrumentalReady: boolean): string {
  if (!headphones) return headphonesFirstText;
  if (!instrumentalReady) return instrumentalFirstText;
  return "";
}

export const noLinesText = "Dein Part hat keine Zeilen zum Abgeben.";
export const linesOpenText = "Abgeben geht, sobald jede deiner Zeilen einen ausgewählten Take hat.";

/** Why "Meine Stimme abgeben" is disabled; once handed in, the heading already says so. */
export function handInHint(myLines: readonly Line[], serverTakes: readonly ServerTake[], finished: boolean) {
  if (finished) return "";
  if (myLines.length === 0) return noLinesText;
  return linesCovered(myLines, serverTakes) < myLines.length ? linesOpenText : "";
}

export const offsetRangeText = "Speichern geht nur für einen Offset zwischen −2000 und 2000 ms.";
