// The server's clock as the engine measures it (command `server_clock`): the engine calls the
// backend's clock function itself over one kept-alive connection and stamps each probe on its own
// clock, so neither the web view's loader nor this page's busy thread sits inside a trip.
import type { ServerClockEstimate } from "./serverClock";

export interface EngineServerClockAnswer {
  offsetMs: number;
  tripMs: number;
  uncertaintyMs: number;
  takenAtMs: number;
  probes: number;
  connections: number;
  spentMs: number;
}

export interface ServerAccess {
  origin: string;
  key: string;
  token: string;
}

// Each reading is marked in the page's performance timeline with the engine's answer, for
// whoever measures the reveal from outside.
export const serverClockMark = "lyrafold-server-clock";

// Milliseconds to add to the engine's clock to get the server's, with its error and age on the
// engine's clock.
export async function readEngineServerClock(
  invoke: <T>(name: string, args?: Record<string, unknown>) => Promise<T>,
  access: ServerAccess,
): Promise<ServerClockEstimate> {
  const answer = await invoke<EngineServerClockAnswer>("server_clock", { ...access });
  performance.mark(serverClockMark, { detail: answer });
  return {
    offset: answer.offsetMs,
    trip: answer.tripMs,
    uncertainty: answer.uncertaintyMs,
    takenAt: answer.takenAtMs,
  };
}
