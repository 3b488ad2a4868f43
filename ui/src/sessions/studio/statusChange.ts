// Whether an `audio_status` answer differs from the stored one: the poll answers ten times a
// second, and an unchanged answer must not render the studio again.
import type { AudioStatus, LocalTake } from "./studioTypes";

const sameTake = (a: LocalTake, b: LocalTake) =>
  a.id === b.id &&
  a.lineId === b.lineId &&
  a.durationSamples === b.durationSamples &&
  a.songStartSample === b.songStartSample &&
  a.latencyOffsetSamples === b.latencyOffsetSamples;

export function sameStatus(a: AudioStatus, b: AudioStatus): boolean {
  return (
    a.running === b.running &&
    a.phase === b.phase &&
    a.positionMs === b.positionMs &&
    a.peak === b.peak &&
    a.error === b.error &&
    a.latencyMs === b.latencyMs &&
    a.takes.length === b.takes.length &&
    a.takes.every((take, i) => sameTake(take, b.takes[i]!))
  );
}
