// playMix: plays the prepared mix at once, or from the moment the band's reveal starts as measured
// on the server's clock. The wall clock only relates local to server time; the wait itself is
// carried on the monotonic clock, so stopping the engine first costs no accuracy.
import type { EngineStatus, ListenRequest } from "./audioTypes";
import { estimateServerOffset, readServerClock } from "./serverClock";

export interface PlayClock {
  wallNow(): number;
  monoNow(): number;
  sleep(ms: number): Promise<void>;
}

export interface PlayDeps {
  clock: PlayClock;
  serverClock(): Promise<unknown>;
  invoke<T>(name: string, args?: Record<string, unknown>): Promise<T>;
  isOpen(): boolean;
  setAudioBusy(busy: boolean): void;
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

// Milliseconds until the reveal on the local clock; null when it began longer ago than the mix lasts.
export function revealWait(
  revealAt: string,
  wallNow: number,
  offset: number,
  durationMs: number,
): number | null {
  const wait = Date.parse(revealAt) - (wallNow + offset);
  if (!Number.isFinite(wait) || wait < -durationMs) return null;
  return wait;
}

async function stopEngine({ invoke, clock }: PlayDeps): Promise<void> {
  await invoke("audio_stop");
  for (let answers = 0; answers < stopPollLimit; answers += 1) {
    const status = await invoke<EngineStatus>("audio_status");
    if (!status.running) return;
    await clock.sleep(stopPollSleepMs);
  }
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
  let startAt: number | null = null;
  if (revealAt !== undefined) {
    const offset = estimateServerOffset(await readServerClock(deps.serverClock, deps.clock.wallNow));
    const wait = revealWait(revealAt, deps.clock.wallNow(), offset, target.durationMs);
    if (wait === null) return false;
    startAt = deps.clock.monoNow() + wait;
  }
  if (!deps.isOpen()) return false;
  await stopEngine(deps);
  if (!deps.isOpen()) return false;
  const delay = startAt === null ? 0 : startAt - deps.clock.monoNow();
  deps.setAudioBusy(true);
  try {
    await deps.invoke("audio_start", { request: listenRequest(target, delay, startAt !== null) });
  } catch (failure) {
    deps.setAudioBusy(false);
    throw failure;
  }
  return true;
}
