// The engine status as it arrives, outside React state: the parts of the studio that move with
// the position or the level read it themselves, so a status push re-renders only what changed.
import type { AudioStatus } from "./studioTypes";

export interface LiveStatus {
  get(): AudioStatus;
  set(status: AudioStatus): void;
  subscribe(listener: () => void): () => void;
}

export function createLiveStatus(initial: AudioStatus): LiveStatus {
  let current = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => current,
    set(status) {
      current = status;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
