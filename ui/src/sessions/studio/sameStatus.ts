// Whether two engine status answers show the same thing to the studio page. The position and the
// level move during every run; the parts that follow them read the live status themselves, so the
// page keeps its record and does not re-render on each push.
import type { AudioStatus, LocalTake } from "./studioTypes";

/** The status as the studio page sees it: without what moves while a run plays. */
export type SettledStatus = Omit<AudioStatus, "positionMs" | "peak">;

function sameTake(a: LocalTake, b: LocalTake): boolean {
  return (
    a.id === b.id &&
    a.lineId === b.lineId &&
    a.durationSamples === b.durationSamples &&
    a.songStartSample === b.songStartSample &&
    a.latencyOffsetSamples === b.latencyOffsetSamples
  );
}

export function sameSettledStatus(a: SettledStatus, b: SettledStatus): boolean {
  return (
    a.running === b.running &&
    a.phase === b.phase &&
    a.error === b.error &&
    (a.latencyMs ?? null) === (b.latencyMs ?? null) &&
    a.takes.length === b.takes.length &&
    a.takes.every((take, i) => sameTake(take, b.takes[i]!))
  );
}
