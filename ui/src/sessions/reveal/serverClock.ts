// Relating this page's clock to another one (the engine's) from a row of samples: the one with
// the shortest trip counts, and its midpoint is the best guess of when the other side read its
// clock. Samples are stamped on the page's monotonic clock, so a wrong wall clock never enters.

export interface ClockSample {
  sent: number;
  received: number;
  server: number;
}

export const clockUnmeasurableError = "Serverzeit konnte nicht gemessen werden.";

// The stamps' own resolution: the web view rounds its clocks down to whole milliseconds.
export const stampResolutionMs = 1;

export interface ServerClockEstimate {
  // Milliseconds to add to the stamping clock to get the other one.
  offset: number;
  // The kept sample's trip; the other side read its clock somewhere inside it.
  trip: number;
  // Worst-case error of `offset`: half the trip plus the stamps' resolution.
  uncertainty: number;
  // Stamping-clock time of the kept sample's answer: how old the estimate is.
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

// One call to the other clock with its stamps.
export type ClockProbe = () => Promise<ClockSample>;

// One probe after the other, so no sample waits behind another, with a pause between them; a
// failed call fails the reading.
export async function readServerClock(
  probe: ClockProbe,
  sleep: (ms: number) => Promise<void>,
  count: number,
  spacingMs: number,
): Promise<ClockSample[]> {
  const samples: ClockSample[] = [];
  for (let i = 0; i < count; i += 1) {
    if (i > 0) await sleep(spacingMs);
    samples.push(await probe());
  }
  return samples;
}
