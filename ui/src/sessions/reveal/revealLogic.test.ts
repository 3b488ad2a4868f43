import { describe, expect, it } from "vitest";
import { formatDuration, formatMixDate } from "../../mixes/mixFormat";
import type { EngineStatus } from "./audioTypes";
import { revealToJoin } from "./joinRule";
import { clockMaxAgeMs, playMix, stopPollLimit, type PlayDeps, type RevealSync } from "./playMix";
import {
  clockUnmeasurableError,
  estimateServerClock,
  readServerClock,
  stampResolutionMs,
} from "./serverClock";
import { instrumentalCredit, stageView } from "./stage";
import { syncNote, tightStartMs } from "./syncText";

describe("estimateServerClock", () => {
  it.each([
    {
      name: "equal trips: the earlier sample wins",
      samples: [
        [1000, 1300, 5200],
        [2000, 2100, 6100],
        [3000, 3100, 7300],
      ],
      offset: 4050,
    },
    {
      name: "a reversed or non-numeric sample is left out",
      samples: [
        [1000, 1001, Number.NaN],
        [2000, 1990, 0],
        [3000, 3400, 3500],
      ],
      offset: 300,
    },
    { name: "a negative offset", samples: [[10_000, 10_020, 9_000]], offset: -1010 },
  ])("$name", ({ samples, offset }) => {
    const list = samples.map(([sent = 0, received = 0, server = 0]) => ({ sent, received, server }));
    expect(estimateServerClock(list).offset).toBe(offset);
  });

  it.each([
    { name: "no samples", samples: [] },
    {
      name: "three unusable samples",
      samples: [
        { sent: 2, received: 1, server: 5 },
        { sent: 1, received: 2, server: Number.NaN },
        { sent: Number.POSITIVE_INFINITY, received: 2, server: 5 },
      ],
    },
  ])("refuses $name", ({ samples }) => {
    expect(() => estimateServerClock(samples)).toThrow(clockUnmeasurableError);
  });

  it("keeps the quickest sample's trip and age; its uncertainty is half the trip plus the stamps' step", () => {
    const estimate = estimateServerClock([
      { sent: 100, received: 130, server: 900 },
      { sent: 300, received: 304, server: 1_102.5 },
      { sent: 500, received: 520, server: 1_300 },
    ]);
    expect(estimate).toEqual({ offset: 800.5, trip: 4, uncertainty: 2 + stampResolutionMs, takenAt: 304 });
  });

  it("probes one after the other with a pause between", async () => {
    let now = 100;
    let inFlight = 0;
    const pauses: number[] = [];
    const answers = [5000, 6000, 7000];
    const samples = await readServerClock(
      async () => {
        inFlight += 1;
        expect(inFlight).toBe(1);
        const sent = now;
        now += 10;
        inFlight -= 1;
        return { sent, received: now, server: answers.shift() ?? Number.NaN };
      },
      async (ms) => {
        pauses.push(ms);
        now += ms;
      },
      3,
      150,
    );
    expect(samples).toEqual([
      { sent: 100, received: 110, server: 5000 },
      { sent: 260, received: 270, server: 6000 },
      { sent: 420, received: 430, server: 7000 },
    ]);
    expect(pauses).toEqual([150, 150]);
  });

  it("fails the reading with the service's error", async () => {
    await expect(
      readServerClock(
        () => Promise.reject(new Error("Kein Zugriff.")),
        async () => undefined,
        3,
        20,
      ),
    ).rejects.toThrow("Kein Zugriff.");
  });
});

// A fake monotonic clock that advances by the time each step takes, and a server clock that runs
// `serverAhead` ms ahead of the band's timeline. Each bridge call takes 2 ms, and the engine's
// clock, `engineAhead` ms ahead of the page's, is read in the middle of it; the engine's server
// clock reading takes one trip and comes back exact against the engine's clock, or, with
// `staleByMs`, first as an estimate taken that long ago that has drifted 5 ms since.
function fakeWorld(
  options: { serverAhead?: number; runningAnswers?: number; tripMs?: number; staleByMs?: number } = {},
) {
  const { serverAhead = 0, runningAnswers = 0, tripMs = 20, staleByMs = 0 } = options;
  const engineAhead = 7_000_123;
  let mono = 5_000;
  const serverBase = Date.parse("2026-03-01T20:00:00Z") - mono + serverAhead;
  const advance = (ms: number) => {
    mono += ms;
  };
  const calls: { name: string; args: Record<string, unknown> | undefined; mono: number }[] = [];
  let running = runningAnswers;
  let open = true;
  const busy: boolean[] = [];
  const syncs: (RevealSync | null)[] = [];
  let readings = 0;
  const deps: PlayDeps = {
    clock: {
      monoNow: () => mono,
      sleep: async (ms) => advance(ms),
    },
    readServerClock: async () => {
      readings += 1;
      advance(tripMs);
      const stale = readings === 1 && staleByMs > 0;
      return {
        offset: serverBase - engineAhead + (stale ? 5 : 0),
        trip: tripMs,
        uncertainty: tripMs / 2 + 0.5,
        takenAt: mono + engineAhead - (stale ? staleByMs : 0),
      };
    },
    invoke: async <T>(name: string, args?: Record<string, unknown>) => {
      calls.push({ name, args, mono });
      advance(2);
      if (name === "audio_clock") return { monotonicMs: mono - 1 + engineAhead } as T;
      if (name === "audio_status") {
        const status: EngineStatus = { running: running > 0, phase: "", positionMs: 0, error: "" };
        running -= 1;
        return status as T;
      }
      if (
        name === "audio_start" &&
        args?.request &&
        (args.request as { source: string }).source === "refused"
      )
        throw new Error("Es läuft bereits eine Wiedergabe.");
      return null as T;
    },
    isOpen: () => open,
    setAudioBusy: (value) => busy.push(value),
    setSync: (value) => syncs.push(value),
  };
  const serverIso = (msFromNow: number) => new Date(serverBase + mono + msFromNow).toISOString();
  const startedAt = mono;
  return {
    // An instant `msFromStart` after the world began, on the engine's clock.
    engineAt: (msFromStart: number) => startedAt + msFromStart + engineAhead,
    elapsedAtStart: () => (calls.find((c) => c.name === "audio_start")?.mono ?? Number.NaN) - startedAt,
    deps,
    calls,
    busy,
    syncs,
    readings: () => readings,
    serverIso,
    close: () => (open = false),
    start: () =>
      calls.find((c) => c.name === "audio_start")?.args?.request as Record<string, unknown> | undefined,
  };
}

const target = { mixId: "mix-1", durationMs: 200_000, output: "", userId: "u1", sessionId: "s1" };

describe("playMix", () => {
  it.each([
    { name: "10 s late, server 3 s ahead", ahead: 3_000, revealIn: -10_000, delay: -10_000 },
    { name: "15 s ahead, server 90 s behind", ahead: -90_000, revealIn: 15_000, delay: 15_000 },
    { name: "just inside the mix's length", ahead: 0, revealIn: -199_000, delay: -199_000 },
  ])("joins at the reveal's position: $name", async ({ ahead, revealIn, delay }) => {
    const world = fakeWorld({ serverAhead: ahead, runningAnswers: 4 });
    expect(await playMix(world.deps, target, world.serverIso(revealIn))).toBe(true);
    const request = world.start();
    expect(request).toMatchObject({ mode: "listen", source: "mix-1", scheduled: true, endMs: 200_000 });
    // The start on the engine's clock does not depend on when the command arrives; the delay
    // beside it counts from the call, after the clock readings and the stop.
    expect(request!.startAtMs).toBe(world.engineAt(revealIn));
    expect(world.elapsedAtStart()).toBeGreaterThan(220);
    expect(request!.delayMs).toBe(delay - world.elapsedAtStart());
    expect(world.busy).toEqual([true]);
    // The engine's own figure: the bridge to this page plays no part in the start.
    expect(world.syncs).toEqual([{ uncertaintyMs: 10.5, clockTripMs: 20 }]);
  });

  it("takes the clock again when the estimate has aged before the start", async () => {
    const fresh = fakeWorld({ runningAnswers: 2 });
    await playMix(fresh.deps, target, fresh.serverIso(15_000));
    expect(fresh.readings()).toBe(1);
    const aged = fakeWorld({ runningAnswers: 2, staleByMs: clockMaxAgeMs + 1 });
    await playMix(aged.deps, target, aged.serverIso(15_000));
    expect(aged.readings()).toBe(2);
    // The second reading's offset counts, not the drifted one.
    expect(aged.start()!.startAtMs).toBe(aged.engineAt(15_000));
    expect(fresh.start()!.startAtMs).toBe(fresh.engineAt(15_000));
  });

  it("does nothing for a reveal that ended longer ago than the mix lasts", async () => {
    const world = fakeWorld();
    expect(await playMix(world.deps, target, world.serverIso(-250_000))).toBe(false);
    // Only the clocks were read: nothing stopped, nothing started.
    expect(world.calls.filter((c) => c.name !== "audio_clock")).toEqual([]);
    expect(world.busy).toEqual([]);
  });

  it("plays at once without a reveal time, on the chosen output", async () => {
    const world = fakeWorld();
    await playMix(world.deps, { ...target, output: "Kopfhörer" });
    expect(world.calls.map((c) => c.name)).toEqual(["audio_stop", "audio_status", "audio_start"]);
    expect(world.start()).toEqual({
      mode: "listen",
      source: "mix-1",
      guide: null,
      guideGain: 0,
      input: null,
      output: "Kopfhörer",
      startMs: 0,
      endMs: 200_000,
      delayMs: 0,
      scheduled: false,
      latencyMs: 0,
      userId: "u1",
      sessionId: "s1",
      lines: [],
    });
    expect(world.syncs).toEqual([null]);
  });

  it("goes on after 30 answers that still report running", async () => {
    const world = fakeWorld({ runningAnswers: 100 });
    await playMix(world.deps, target);
    expect(world.calls.filter((c) => c.name === "audio_status")).toHaveLength(stopPollLimit);
    expect(world.start()).toBeDefined();
  });

  it("starts nothing without a prepared mix or once the panel has closed", async () => {
    const world = fakeWorld();
    expect(await playMix(world.deps, null)).toBe(false);
    expect(await playMix(world.deps, { ...target, mixId: "" })).toBe(false);
    world.close();
    expect(await playMix(world.deps, target, world.serverIso(5_000))).toBe(false);
    expect(world.start()).toBeUndefined();
  });

  it("clears audioBusy after a refused start and passes the engine's text on", async () => {
    const world = fakeWorld();
    await expect(playMix(world.deps, { ...target, mixId: "refused" })).rejects.toThrow(
      "Es läuft bereits eine Wiedergabe.",
    );
    expect(world.busy).toEqual([true, false]);
  });
});

describe("revealToJoin", () => {
  const base = {
    prepared: true,
    revealReady: true,
    revealAt: "2026-03-01T20:00:15+00:00",
    lastActedOn: null,
  };
  it.each([
    { name: "a new reveal time", inputs: base, join: base.revealAt },
    { name: "the same time after a stop", inputs: { ...base, lastActedOn: base.revealAt }, join: null },
    {
      name: "a second schedule",
      inputs: { ...base, revealAt: "2026-03-01T20:05:00+00:00", lastActedOn: base.revealAt },
      join: "2026-03-01T20:05:00+00:00",
    },
    { name: "an unprepared player", inputs: { ...base, prepared: false }, join: null },
    { name: "a player not ready (or outside the cast)", inputs: { ...base, revealReady: false }, join: null },
    { name: "no reveal scheduled", inputs: { ...base, revealAt: null }, join: null },
  ])("$name", ({ inputs, join }) => {
    expect(revealToJoin(inputs)).toBe(join);
  });
});

describe("stageView", () => {
  const lines = [
    { id: "l1", startMs: 1000, endMs: 4000, text: "Is this the real life?" },
    { id: "l2", startMs: 4000, endMs: 8000, text: "Is this just fantasy?" },
  ];
  const credits = { l1: ["Anna", "Ben"] };
  const status = (running: boolean, positionMs: number): EngineStatus => ({
    running,
    positionMs,
    phase: "",
    error: "",
  });
  it.each([
    {
      status: status(true, -14_200),
      view: {
        playing: false,
        above: "Der Vorhang öffnet sich in …",
        countdown: "15",
        text: "Song",
        below: "Lyrafold",
      },
    },
    { status: status(true, -1), view: { countdown: "1", playing: false } },
    {
      status: status(true, 1000),
      view: {
        playing: true,
        above: "Eure Stimmen. Ein Song.",
        countdown: "♫",
        text: lines[0]!.text,
        below: "Anna + Ben",
      },
    },
    { status: status(true, 4000), view: { text: lines[1]!.text, below: instrumentalCredit } },
    {
      status: status(false, 0),
      view: { playing: false, above: "Bereit für euren großen Moment?", text: "Song" },
    },
  ])("at $status.positionMs ms (running $status.running)", ({ status: s, view }) => {
    expect(stageView(s, lines, credits, "Song")).toMatchObject(view);
  });
});

describe("syncNote", () => {
  const slow = (ms: number) =>
    `Deine Verbindung zum Server ist gerade zu langsam für einen genauen gemeinsamen Start. Du hörst den Song bis zu ${ms} ms früher oder später als die anderen.`;
  it.each([
    { uncertaintyMs: 2.2, text: "Synchron auf ± 3 ms", slow: null },
    { uncertaintyMs: 0.4, text: "Synchron auf ± 1 ms", slow: null },
    { uncertaintyMs: tightStartMs, text: `Synchron auf ± ${tightStartMs} ms`, slow: null },
    { uncertaintyMs: 47.5, text: "Synchron auf ± 48 ms", slow: slow(48) },
  ])("± $uncertaintyMs ms", ({ uncertaintyMs, text, slow: warning }) => {
    expect(syncNote({ uncertaintyMs, clockTripMs: 0 })).toEqual({ text, slow: warning });
  });
});

describe("mix library texts", () => {
  it.each([
    [61_000, "1:01"],
    [59_999, "0:59"],
    [600_000, "10:00"],
    [0, "0:00"],
  ])("%i ms reads %s", (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });

  it("writes dates without leading zeros", () => {
    expect(formatMixDate("2026-03-02T12:00:00Z")).toBe("2.3.2026");
    expect(formatMixDate("2026-11-24T12:00:00Z")).toBe("24.11.2026");
  });
});
