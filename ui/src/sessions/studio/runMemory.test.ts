import { describe, expect, it } from "vitest";
import { line } from "../../charts/chartFixture";
import {
  forgetRun,
  isStillGoing,
  recallRun,
  rememberedStage,
  rememberRun,
  type RememberedRun,
} from "./runMemory";
import { idleStatus, type AudioStatus } from "./studioTypes";

const recording: RememberedRun = {
  mode: "record",
  place: "record",
  startMs: -2500,
  endMs: 9300,
  lineIds: ["b", "a"],
};
const running = (phase: string, positionMs: number): AudioStatus => ({
  ...idleStatus,
  running: true,
  phase,
  positionMs,
});

function memoryStorage() {
  const items = new Map<string, string>();
  return {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
  };
}

describe("a run remembered across the studio's closing", () => {
  it("is recalled until forgotten; a broken or refusing storage recalls nothing", () => {
    const storage = memoryStorage();
    rememberRun(storage, "k", recording);
    expect(recallRun(storage, "k")).toEqual(recording);
    expect(recallRun(storage, "other")).toBeNull();
    forgetRun(storage, "k");
    expect(recallRun(storage, "k")).toBeNull();

    storage.setItem("k", JSON.stringify({ ...recording, mode: "karaoke" }));
    expect(recallRun(storage, "k")).toBeNull();
    storage.setItem("k", "{");
    expect(recallRun(storage, "k")).toBeNull();
    const refusing = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
      removeItem: () => {
        throw new Error("denied");
      },
    };
    expect(() => rememberRun(refusing, "k", recording)).not.toThrow();
    expect(() => forgetRun(refusing, "k")).not.toThrow();
    expect(recallRun(refusing, "k")).toBeNull();
  });

  it.each([
    ["the recording playing", recording, running("Aufnahme", 4000), true],
    ["the recording loading (position 0)", recording, running("Lade Audio …", 0), true],
    ["the recording's last buffers", recording, running("Aufnahme", 10_200), true],
    ["past the recording's range", recording, running("Aufnahme", 11_000), false],
    ["before the recording's range", recording, running("Aufnahme", -3000), false],
    ["another screen's playback", recording, running("Wiedergabe", 4000), false],
    ["the engine idle", recording, { ...idleStatus, phase: "Fertig", positionMs: 4000 }, false],
    [
      "a calibration",
      { ...recording, mode: "calibrate", startMs: 0, endMs: 10_000 } as RememberedRun,
      running("Kalibrierung", 300),
      true,
    ],
  ])("still going, %s: %s", (_name, run, status, going) => {
    expect(isStillGoing(run, status)).toBe(going);
  });

  it("a recording's stage takes its lines from the current chart in chart order; other runs have none", () => {
    const mine = [line("a", 1500, 3000), line("b", 5000, 9000), line("c", 12_000, 13_000)];
    expect(rememberedStage(recording, mine)).toEqual({
      startMs: -2500,
      endMs: 9300,
      lines: [mine[0], mine[1]],
    });
    expect(rememberedStage({ ...recording, mode: "meter" }, mine)).toBeNull();
  });
});
