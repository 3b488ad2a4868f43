// playMix: plays the prepared mix at once, or from the moment the band's reveal starts as measured
// on the server's clock. Only the monotonic clock is read here: the server's clock is related to
// it directly, so a local wall clock that is minutes wrong changes nothing, and the wait is
// carried on it, so stopping the engine first costs no accuracy.
import type { EngineStatus, ListenRequest } from "./audioTypes";
import { stampResolutionMs, type ServerClockEstimate } from "./serverClock";

export interface PlayClock {
  monoNow(): number;
  sleep(ms: number): Promise<void>;
}

// How closely this machine can meet the reveal: the clock estimate's error plus the engine's
// scheduling error (the native call's way across the bridge, and the stamp of the delay).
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

// Stops the engine; answers the quickest round trip of the status calls across the bridge.
async function stopEngine({ invoke, clock }: PlayDeps): Promise<number> {
  await invoke("audio_stop");
  let quickest = Number.POSITIVE_INFINITY;
  for (let answers = 0; answers < stopPollLimit; answers += 1) {
    const asked = clock.monoNow();
    const status = await invoke<EngineStatus>("audio_status");
    quickest = Math.min(quickest, clock.monoNow() - asked);
    if (!status.running) break;
    await clock.sleep(stopPollSleepMs);
  }
  return quickest;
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
  const bridgeTrip = await stopEngine(deps);
  if (!deps.isOpen()) return false;
  let request = listenRequest(target, 0, false);
  let sync: RevealSync | null = null;
  if (estimate && revealAt !== undefined) {
    if (clock.monoNow() - estimate.takenAt > clockMaxAgeMs) {
      estimate = await deps.readServerClock();
      if (!deps.isOpen()) return false;
    }
    const startAt = revealMoment(revealAt, clock.monoNow(), estimate.offset, target.durationMs);
    if (startAt === null) return false;
    // The engine counts the delay from the moment the command arrives, half a bridge trip from now.
    const crossing = Number.isFinite(bridgeTrip) ? bridgeTrip / 2 : 0;
    request = listenRequest(target, startAt - clock.monoNow() - crossing, true);
    sync = {
      uncertaintyMs: estimate.uncertainty + crossing + stampResolutionMs,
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
