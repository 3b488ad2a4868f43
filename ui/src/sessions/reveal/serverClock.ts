// The estimate of the backend's clock: three sequential samples, the one with the shortest trip
// counts (its midpoint is the best guess of when the server read its clock).

export interface ClockSample {
  sent: number;
  received: number;
  server: number;
}

export const clockUnmeasurableError = "Serverzeit konnte nicht gemessen werden.";

export const clockSampleCount = 3;

// Milliseconds to add to the local wall clock to get the server's time.
export function estimateServerOffset(samples: readonly ClockSample[]): number {
  let best: ClockSample | undefined;
  for (const sample of samples) {
    const { sent, received, server } = sample;
    if (![sent, received, server].every(Number.isFinite) || received < sent) continue;
    // Strictly shorter: on equal trips the earliest sample stays.
    if (!best || received - sent < best.received - best.sent) best = sample;
  }
  if (!best) throw new Error(clockUnmeasurableError);
  return best.server - (best.sent + best.received) / 2;
}

// A text answer counts when it reads as a number; anything else becomes NaN and is left out.
export function serverMillis(answer: unknown): number {
  if (typeof answer === "number") return answer;
  if (typeof answer === "string" && answer.trim() !== "") return Number(answer);
  return Number.NaN;
}

export type ServerClockCall = () => Promise<unknown>;

// One call after the other, so no sample waits behind another; a failed call fails the reading.
export async function readServerClock(call: ServerClockCall, wallNow: () => number): Promise<ClockSample[]> {
  const samples: ClockSample[] = [];
  for (let i = 0; i < clockSampleCount; i += 1) {
    const sent = wallNow();
    const answer = await call();
    const received = wallNow();
    samples.push({ sent, received, server: serverMillis(answer) });
  }
  return samples;
}
