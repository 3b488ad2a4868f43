// Whether two `audio_status` answers show the same thing: the 100 ms poll then keeps the old
// record, so an idle studio does not render ten times a second.
import type { AudioStatus, LocalTake } from "./studioTypes";

function sameTake(a: LocalTake, b: LocalTake): boolean {
  return (
    a.id === b.id &&
    a.lineId === b.lineId &&
    a.durationSamples === b.durationSamples &&
    a.songStartSample === b.songStartSample &&
    a.latencyOffsetSamples === b.latencyOffsetSamples
  );
}

export function sameStatus(a: AudioStatus, b: AudioStatus): boolean {
  return (
    a.running === b.running &&
    a.phase === b.phase &&
    a.positionMs === b.positionMs &&
    a.peak === b.peak &&
    a.error === b.error &&
    (a.latencyMs ?? null) === (b.latencyMs ?? null) &&
    a.takes.length === b.takes.length &&
    a.takes.every((take, i) => sameTake(take, b.takes[i]!))
  );
}
