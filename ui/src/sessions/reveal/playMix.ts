// playMix: plays the prepared mix at once, or from the moment the band's reveal starts as measured
// on the server's clock. Only the monotonic clock is read here: the server's clock is related to
// it directly, so a local wall clock that is minutes wrong changes nothing, and the wait is
// carried on it, so stopping the engine first costs no accuracy.
import type { EngineStatus, ListenRequest } from "./audioTypes";
import {
  estimateServerClock,
  readServerClock,
  type ClockSample,
  type ServerClockEstimate,
} from "./serverClock";

export interface PlayClock {
  monoNow(): number;
  sleep(ms: number): Promise<void>;
}

// How closely this machine can meet the reveal: the server clock estimate's error plus the error
// of relating this page's clock to the engine's (half the quickest bridge trip and a stamp).
export interface RevealSync {
  uncertaintyMs: number;
  clockTripMs: number;
}

export interface PlayDeps {
  clock: PlayClock;
  readServerClock(): Promise<ServerClockEstimate>;
  invoke<T>(name: string, args?: Record<string, unknown>): Promise<T>;
  isOpen(): boolean;
  setAudioBusy(busy: boolean): void;
  setSync(sync: RevealSync | null): void;
}

export interface PlayTarget {
  mixId: string;
  durationMs: number;
  output: string;
  userId: string;
  sessionId: string;
}

export const stopPollLimit = 30;
export const stopPollSleepMs = 50;

// An estimate older than this is taken again before the start: the two clocks drift apart.
export const clockMaxAgeMs = 10_000;

// The reveal moment on the monotonic clock; null when it began longer ago than the mix lasts.
export function revealMoment(
  revealAt: string,
  monoNow: number,
  offset: number,
  durationMs: number,
): number | null {
  const startAt = Date.parse(revealAt) - offset;
  if (!Number.isFinite(startAt) || startAt - monoNow < -durationMs) return null;
  return startAt;
}

// The engine's clock is read the way the server's is (quickest trip, its midpoint), with short
// pauses: the bridge is a local call, and a stall of the page spoils a few probes, not all.
export const engineClockProbeCount = 10;
export const engineClockProbeSpacingMs = 20;

// Stops the engine and waits until it reports it has stopped.
async function stopEngine({ invoke, clock }: PlayDeps): Promise<void> {
  await invoke("audio_stop");
  for (let answers = 0; answers < stopPollLimit; answers += 1) {
    const status = await invoke<EngineStatus>("audio_status");
    if (!status.running) break;
    await clock.sleep(stopPollSleepMs);
  }
}

// Milliseconds to add to this page's monotonic clock to get the engine's, with its error. The
// start is then given as an instant of the engine's clock, so however long the start command
// takes to cross the bridge, it starts at that instant.
async function readEngineClock({ invoke, clock }: PlayDeps): Promise<ServerClockEstimate> {
  const probe = async (): Promise<ClockSample> => {
    const sent = clock.monoNow();
    const answer = await invoke<{ monotonicMs: number }>("audio_clock");
    return { sent, received: clock.monoNow(), server: answer.monotonicMs };
  };
  const samples = await readServerClock(probe, clock.sleep, engineClockProbeCount, engineClockProbeSpacingMs);
  return estimateServerClock(samples);
}

export function listenRequest(target: PlayTarget, delayMs: number, scheduled: boolean): ListenRequest {
  return {
    mode: "listen",
    source: target.mixId,
    guide: null,
    guideGain: 0,
    input: null,
    output: target.output === "" ? null : target.output,
    startMs: 0,
    endMs: target.durationMs,
    delayMs,
    scheduled,
    latencyMs: 0,
    userId: target.userId,
    sessionId: target.sessionId,
    lines: [],
  };
}

// Resolves true when the engine was started.
export async function playMix(
  deps: PlayDeps,
  target: PlayTarget | null,
  revealAt?: string,
): Promise<boolean> {
  if (!target || target.mixId === "") return false;
  const { clock } = deps;
  let estimate: ServerClockEstimate | null = null;
  if (revealAt !== undefined) {
    estimate = await deps.readServerClock();
    if (revealMoment(revealAt, clock.monoNow(), estimate.offset, target.durationMs) === null) return false;
  }
  if (!deps.isOpen()) return false;
  await stopEngine(deps);
  if (!deps.isOpen()) return false;
  let request = listenRequest(target, 0, false);
  let sync: RevealSync | null = null;
  if (estimate && revealAt !== undefined) {
    const engine = await readEngineClock(deps);
    if (!deps.isOpen()) return false;
    if (clock.monoNow() - estimate.takenAt > clockMaxAgeMs) {
      estimate = await deps.readServerClock();
      if (!deps.isOpen()) return false;
    }
    const startAt = revealMoment(revealAt, clock.monoNow(), estimate.offset, target.durationMs);
    if (startAt === null) return false;
    request = {
      ...listenRequest(target, startAt - clock.monoNow(), true),
      startAtMs: startAt + engine.offset,
    };
    sync = {
      uncertaintyMs: estimate.uncertainty + engine.uncertainty,
      clockTripMs: estimate.trip,
    };
  }
  deps.setSync(sync);
  deps.setAudioBusy(true);
  try {
    await deps.invoke("audio_start", { request });
  } catch (failure) {
    deps.setAudioBusy(false);
    deps.setSync(null);
    throw failure;
  }
  return true;
}
