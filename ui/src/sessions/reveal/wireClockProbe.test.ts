import { afterEach, describe, expect, it, vi } from "vitest";
import { clockCallPath, wireClockProbe } from "./wireClockProbe";

interface Entry {
  name: string;
  startTime: number;
  responseEnd: number;
}

// A resource timing observer whose entries the test hands in, as the web view does after a load.
let deliver: (entries: Entry[]) => void = () => undefined;
class FakeObserver {
  constructor(callback: (list: { getEntries(): Entry[] }) => void) {
    deliver = (entries) => callback({ getEntries: () => entries });
  }
  observe() {}
  disconnect() {}
}

const clockUrl = `http://127.0.0.1:54321${clockCallPath}`;

describe("wireClockProbe", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("stamps a sample with the loader's timing of its own call, delivered after the answer", async () => {
    vi.stubGlobal("PerformanceObserver", FakeObserver);
    let now = 100;
    const wire = wireClockProbe(
      async () => {
        now = 140;
        return "5000.25";
      },
      () => now,
    );
    const sample = wire.probe();
    // An earlier call of the same address and another request are not this call's.
    setTimeout(() =>
      deliver([
        { name: clockUrl, startTime: 60, responseEnd: 90 },
        { name: "http://127.0.0.1:54321/rest/v1/sessions", startTime: 101, responseEnd: 110 },
        { name: clockUrl, startTime: 112, responseEnd: 118 },
      ]),
    );
    expect(await sample).toEqual({ sent: 112, received: 118, server: 5000.25 });
    wire.close();
  });

  it("falls back to the thread's own stamps without the loader's timing", async () => {
    let now = 100;
    const call = async () => {
      now += 30;
      return 7000;
    };
    vi.stubGlobal("PerformanceObserver", undefined);
    expect(await wireClockProbe(call, () => now).probe()).toEqual({ sent: 100, received: 130, server: 7000 });
    // An observer that never delivers: the sample waits a moment, then takes the same stamps.
    vi.stubGlobal("PerformanceObserver", FakeObserver);
    const clock = { now: 200 };
    const late = wireClockProbe(
      async () => {
        clock.now += 30;
        return 8000;
      },
      () => clock.now,
    );
    const pending = late.probe();
    const step = setInterval(() => (clock.now += 20), 5);
    expect(await pending).toEqual({ sent: 200, received: 230, server: 8000 });
    clearInterval(step);
  });
});
