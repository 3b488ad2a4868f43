// playMix: plays the prepared mix at once, or from the moment the band's reveal starts as measured
// on the server's clock. The engine relates its own clock to the server's and the start is given
// as an instant of the engine's clock, so a local wall clock that is minutes wrong changes
// nothing, and neither the page nor the bridge sits between the server's moment and the start.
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

// How closely this machine can meet the reveal: the engine's server clock estimate's error (half
// its quickest trip and the engine's start error).
export interface RevealSync {
  uncertaintyMs: number;
  clockTripMs: number;
}

export interface PlayDeps {
  clock: PlayClock;
  // The server's clock related to the engine's: the offset to add to the engine's clock, its
  // error, and when it was taken on the engine's clock.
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

// The reveal moment on the clock `now` and `offset` belong to; null when it began longer ago than
// the mix lasts.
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

// This page's clock is related to the engine's only to tell how far the start is and how old the
// server clock estimate has grown, never for the start itself: a few quick probes do.
export const engineClockProbeCount = 3;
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

// Milliseconds to add to this page's monotonic clock to get the engine's.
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
  let server: ServerClockEstimate | null = null;
  let engine: ServerClockEstimate | null = null;
  const engineNow = () => clock.monoNow() + (engine?.offset ?? 0);
  if (revealAt !== undefined) {
    server = await deps.readServerClock();
    engine = await readEngineClock(deps);
    if (revealMoment(revealAt, engineNow(), server.offset, target.durationMs) === null) return false;
  }
  if (!deps.isOpen()) return false;
  await stopEngine(deps);
  if (!deps.isOpen()) return false;
  let request = listenRequest(target, 0, false);
  let sync: RevealSync | null = null;
  if (server && revealAt !== undefined) {
    if (engineNow() - server.takenAt > clockMaxAgeMs) {
      server = await deps.readServerClock();
      if (!deps.isOpen()) return false;
    }
    const startAt = revealMoment(revealAt, engineNow(), server.offset, target.durationMs);
    if (startAt === null) return false;
    request = { ...listenRequest(target, startAt - engineNow(), true), startAtMs: startAt };
    sync = { uncertaintyMs: server.uncertainty, clockTripMs: server.trip };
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
