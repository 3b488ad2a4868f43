// The ordering rules of the list: newest first as read, the open session in front when the 50
// newest lack it, cancelled sessions left out, and which failure of a load is reported.
import type { SessionRow } from "./sessionTypes";

export function withOpenSession(list: readonly SessionRow[], open: SessionRow | null): SessionRow[] {
  if (!open || list.some((session) => session.id === open.id)) return [...list];
  return [open, ...list];
}

export function listedSessions(list: readonly SessionRow[]): SessionRow[] {
  return list.filter((session) => session.status !== "cancelled");
}

// The reads in their fixed order: session list, songs, players, single session, take markers.
export function firstFailure(results: readonly { error: unknown }[]): unknown {
  return results.find((result) => result.error)?.error ?? null;
}
