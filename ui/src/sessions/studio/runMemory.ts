// The run a studio started, kept for the page's session: a studio opened while that run still
// goes (the singer left the studio and came back, the page was reloaded) learns from the engine
// only that something runs, so it recalls which run, shows its stage and places its end.
import type { Line } from "../../charts/chartTypes";
import type { RunRange } from "./runStage";
import type { Place } from "./studioMessages";
import type { AudioStatus, StudioMode } from "./studioTypes";

export interface RememberedRun {
  mode: StudioMode;
  place: Place;
  startMs: number;
  endMs: number;
  lineIds: string[];
}

type RunStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

export const runKey = (userId: string, sessionId: string) => `lyrafold.studio.run.${userId}.${sessionId}`;

const loading = "Lade Audio …";
// What the engine says while each mode runs; another screen's run says something else.
const phasesOf: Record<StudioMode, readonly string[]> = {
  record: [loading, "Aufnahme"],
  meter: [loading, "Aufnahme"],
  calibrate: [loading, "Kalibrierung"],
  preview: [loading, "Wiedergabe"],
};
// The heard position may pass the range's end by the buffers still playing.
const endSlackMs = 1000;

export function rememberRun(storage: RunStorage, key: string, run: RememberedRun): void {
  try {
    storage.setItem(key, JSON.stringify(run));
  } catch {
    // Without storage a studio opened later shows the running engine without its stage.
  }
}

export function forgetRun(storage: RunStorage, key: string): void {
  try {
    storage.removeItem(key);
  } catch {
    // Nothing stored then either.
  }
}

function isRemembered(value: unknown): value is RememberedRun {
  if (typeof value !== "object" || value === null) return false;
  const run = value as Record<string, unknown>;
  return (
    typeof run.mode === "string" &&
    run.mode in phasesOf &&
    typeof run.place === "string" &&
    Number.isFinite(run.startMs) &&
    Number.isFinite(run.endMs) &&
    Array.isArray(run.lineIds) &&
    run.lineIds.every((id) => typeof id === "string")
  );
}

export function recallRun(storage: RunStorage, key: string): RememberedRun | null {
  try {
    const value: unknown = JSON.parse(storage.getItem(key) ?? "null");
    return isRemembered(value) ? value : null;
  } catch {
    return null;
  }
}

/** Whether the running engine is plausibly still that run, not one another screen started. */
export function isStillGoing(run: RememberedRun, status: AudioStatus): boolean {
  if (!status.running || !phasesOf[run.mode].includes(status.phase)) return false;
  // While loading the engine reports position 0.
  const position = status.positionMs;
  return position >= Math.min(run.startMs, 0) && position <= run.endMs + endSlackMs;
}

/** The stage of a remembered recording, its lines taken from the singer's current chart. */
export function rememberedStage(run: RememberedRun, myLines: readonly Line[]): RunRange | null {
  if (run.mode !== "record") return null;
  const lines = myLines.filter((line) => run.lineIds.includes(line.id));
  return { startMs: run.startMs, endMs: run.endMs, lines };
}

const noStorage: RunStorage = { getItem: () => null, setItem: () => undefined, removeItem: () => undefined };

/** The page's session storage, or none where the page may not use it. */
export function pageRunStorage(): RunStorage {
  try {
    return window.sessionStorage;
  } catch {
    return noStorage;
  }
}
