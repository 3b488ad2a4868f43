// The latency offset stored per device pair in local storage.
import type { AudioDevices } from "./studioTypes";

export const latencyLimitMs = 2000;

export function latencyKey(chosenInput: string, chosenOutput: string, devices: AudioDevices): string {
  const input = chosenInput || devices.defaultInput || "default";
  const output = chosenOutput || devices.defaultOutput || "default";
  return `lyrafold.latency.${input}.${output}`;
}

export function isSavableOffset(value: number): boolean {
  return Number.isFinite(value) && Math.abs(value) <= latencyLimitMs;
}

/** The stored offset, or 0 when none is stored or the stored text is not a usable number. */
export function parseStoredOffset(stored: string | null): number {
  const value = stored === null ? 0 : Number(stored);
  return isSavableOffset(value) ? value : 0;
}

export function loadOffset(storage: Pick<Storage, "getItem">, key: string): number {
  try {
    return parseStoredOffset(storage.getItem(key));
  } catch {
    return 0;
  }
}
