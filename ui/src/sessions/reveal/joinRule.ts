// When a prepared, ready player joins the band's reveal: each reveal time is acted on once.

export interface JoinInputs {
  prepared: boolean;
  revealReady: boolean;
  revealAt: string | null;
  lastActedOn: string | null;
}

export function revealToJoin({ prepared, revealReady, revealAt, lastActedOn }: JoinInputs): string | null {
  if (!prepared || !revealReady || !revealAt || revealAt === lastActedOn) return null;
  return revealAt;
}
