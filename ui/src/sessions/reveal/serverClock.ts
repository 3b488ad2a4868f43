// The estimate of the backend's clock: a row of samples spread over a few seconds, and the one
// with the shortest trip counts (its midpoint is the best guess of when the server read its
// clock). Samples are stamped on the page's monotonic clock, so a wrong wall clock never enters.

export interface ClockSample {
  sent: number;
  received: number;
  server: number;
}

export const clockUnmeasurableError = "Serverzeit konnte nicht gemessen werden.";

// Enough probes that the quickest is near the path's floor; spread so that a stall of the page or
// the network spoils a few of them, never all.
export const clockProbeCount = 12;
export const clockProbeSpacingMs = 150;
// The stamps' own resolution: the web view rounds its clocks down to whole milliseconds.
export const stampResolutionMs = 1;

export interface ServerClockEstimate {
  // Milliseconds to add to the monotonic clock to get the server's time.
  offset: number;
  // The kept sample's trip; the server read its clock somewhere inside it.
  trip: number;
  // Worst-case error of `offset`: half the trip plus the stamps' resolution.
  uncertainty: number;
  // Monotonic time of the kept sample's answer: how old the estimate is.
  takenAt: number;
}

function shortestTrip(samples: readonly ClockSample[]): ClockSample {
  let best: ClockSample | undefined;
  for (const sample of samples) {
    const { sent, received, server } = sample;
    if (![sent, received, server].every(Number.isFinite) || received < sent) continue;
    // Strictly shorter: on equal trips the earliest sample stays.
    if (!best || received - sent < best.received - best.sent) best = sample;
  }
  if (!best) throw new Error(clockUnmeasurableError);
  return best;
}

export function estimateServerClock(samples: readonly ClockSample[]): ServerClockEstimate {
  const best = shortestTrip(samples);
  const trip = best.received - best.sent;
  return {
    offset: best.server - (best.sent + best.received) / 2,
    trip,
    uncertainty: trip / 2 + stampResolutionMs,
    takenAt: best.received,
  };
}

// Milliseconds to add to the clock the samples were stamped on to get the server's time.
export function estimateServerOffset(samples: readonly ClockSample[]): number {
  return estimateServerClock(samples).offset;
}

// A text answer counts when it reads as a number; anything else becomes NaN and is left out.
export function serverMillis(answer: unknown): number {
  if (typeof answer === "number") return answer;
  if (typeof answer === "string" && answer.trim() !== "") return Number(answer);
  return Number.NaN;
}

// One call to the server's clock with its stamps.
export type ClockProbe = () => Promise<ClockSample>;

// One probe after the other, so no sample waits behind another, with a pause between them; a
// failed call fails the reading.
export async function readServerClock(
  probe: ClockProbe,
  sleep: (ms: number) => Promise<void>,
  count = clockProbeCount,
  spacingMs = clockProbeSpacingMs,
): Promise<ClockSample[]> {
  const samples: ClockSample[] = [];
  for (let i = 0; i < count; i += 1) {
    if (i > 0) await sleep(spacingMs);
    samples.push(await probe());
  }
  return samples;
}
