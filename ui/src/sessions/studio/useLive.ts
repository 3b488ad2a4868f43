// One value read from the live engine status; the component re-renders only when it changes, so
// `select` returns a primitive (a stepped number, a text).
import { useCallback, useSyncExternalStore } from "react";
import type { LiveStatus } from "./liveStatus";
import type { AudioStatus } from "./studioTypes";

export function useLive<T extends string | number | boolean>(
  live: LiveStatus,
  select: (status: AudioStatus) => T,
): T {
  const read = useCallback(() => select(live.get()), [live, select]);
  return useSyncExternalStore(live.subscribe, read);
}
