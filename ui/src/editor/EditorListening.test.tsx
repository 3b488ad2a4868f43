// Listening and "Timing tippen" in the desktop app, against a stand-in native bridge.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialAppFields, useAppState } from "../app/appState";
import { chart, spokenLine } from "../charts/chartFixture";
import type { Chart } from "../charts/chartTypes";
import { EditorScreen } from "./EditorScreen";
import { FakeEditorClient } from "./fakeEditorClient.test-support";

vi.mock("wavesurfer.js", async () => (await import("./fakeWaveSurfer.test-support")).waveSurferModule);
vi.mock(
  "wavesurfer.js/plugins/regions",
  async () => (await import("./fakeWaveSurfer.test-support")).regionsModule,
);

const stored = chart([spokenLine("a", 3000, 5000, "eins zwei drei")]);
const userId = "5f0c3c1e-2a4b-4c6d-8e0f-1a2b3c4d5e6f";

interface Call {
  name: string;
  args: Record<string, unknown>;
}

let client: FakeEditorClient;
let calls: Call[];
let status: { running: boolean; phase: string; positionMs: number; error: string };

function desktop() {
  calls = [];
  status = { running: true, phase: "Wiedergabe", positionMs: 0, error: "" };
  window.__LYRAFOLD_DESKTOP__ = true;
  window.__LYRAFOLD__ = {
    invoke: async (name: string, args: Record<string, unknown> = {}) => {
      calls.push({ name, args });
      if (name === "audio_prepare") return String(args.url).includes("vocals") ? "guide-1" : "inst-1";
      if (name === "audio_status") return status;
      if (name === "text_export") return `/home/anna/Downloads/Lyrafold-x.${String(args.extension)}`;
      if (name === "audio_devices")
        return { defaultOutput: "Lautsprecher", defaultInput: null, inputs: [], outputs: [] };
      return null;
    },
    destroyWindow: async () => undefined,
  };
}

beforeEach(() => {
  useAppState.setState({ ...initialAppFields, page: "editor", songId: "song-1" });
  client = new FakeEditorClient();
  client.song = { ...client.song, vocals_path: "band/song-1/vocals.wav" } as typeof client.song;
  client.store("charts", client.song.chart_path!, stored);
});
afterEach(() => {
  cleanup();
  delete window.__LYRAFOLD_DESKTOP__;
  delete window.__LYRAFOLD__;
  window.localStorage.clear();
  vi.useRealTimers();
});

async function openEditor() {
  render(<EditorScreen client={client.asClient()} userId={userId} songId="song-1" />);
  await screen.findByRole("heading", { name: "Zeile 1 bearbeiten" });
}

describe("listening in the editor", () => {
  it("says in the browser that listening needs the desktop app", async () => {
    await openEditor();
    expect(screen.getByText("Zum Anhören brauchst du die Desktop-App.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Zeile anhören" })).toBeNull();
  });

  it("plays the selected line through the listen mode with both stems, follows the position and stops", async () => {
    desktop();
    await openEditor();
    await userEvent.click(screen.getByRole("button", { name: "Zeile anhören" }));
    const start = calls.find((c) => c.name === "audio_start")!;
    expect(start.args.request).toMatchObject({
      mode: "listen",
      source: "inst-1",
      guide: "guide-1",
      guideGain: 0.25,
      sourceGain: 1,
      startMs: 3000,
      endMs: 5000,
      userId,
    });
    status = { ...status, positionMs: 3456 };
    expect(await screen.findByText("3,46 s")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Stopp" }));
    expect(calls.at(-1)!.name).toBe("audio_stop");
    expect(screen.getByRole("button", { name: "Abspielen" })).toBeTruthy();
  });

  it("turns taps into word times as one edit, less the stored latency of the output", async () => {
    desktop();
    window.localStorage.setItem("lyrafold.latency.Mikrofon.Lautsprecher", "100");
    await openEditor();
    // The engine reports 1000 ms (the run's start) at the monotonic moment 0.
    const clock = vi.spyOn(performance, "now").mockReturnValue(0);
    status = { ...status, positionMs: 1000 };
    await userEvent.click(screen.getByRole("button", { name: "Timing tippen" }));
    expect(calls.find((c) => c.name === "audio_start")!.args.request).toMatchObject({
      startMs: 1000,
      endMs: 6000,
    });
    const target = screen.getByRole("group", { name: "Timing tippen" });
    const press = (at: number, up: number) => {
      clock.mockReturnValue(at);
      fireEvent.keyDown(target, { key: " " });
      clock.mockReturnValue(up);
      fireEvent.keyUp(target, { key: " " });
    };
    press(2300, 2320);
    press(2900, 3400);
    press(3500, 3520);
    await userEvent.click(screen.getByRole("button", { name: "Übernehmen" }));
    const words = (useAppState.getState().editorDraft?.chart as Chart).lines[0]!.words;
    expect(words.map((w) => [w.startMs, w.endMs])).toEqual([
      [3200, 3800],
      [3800, 4300],
      [4400, 5000],
    ]);
    expect(screen.getByText("Wortzeiten getippt.")).toBeTruthy();
  });
});

describe("exporting in the desktop app", () => {
  it("has the app write the chart into the downloads folder and says where", async () => {
    desktop();
    await openEditor();
    await userEvent.click(screen.getByRole("button", { name: "Als LRC exportieren" }));
    expect(await screen.findByText("Gespeichert: /home/anna/Downloads/Lyrafold-x.lrc")).toBeTruthy();
    const call = calls.find((c) => c.name === "text_export")!;
    expect(call.args).toMatchObject({ extension: "lrc", title: stored.song.title });
    expect(call.args.text).toContain("eins");
    await userEvent.click(screen.getByRole("button", { name: "Als UltraStar exportieren" }));
    expect(await screen.findByText("Gespeichert: /home/anna/Downloads/Lyrafold-x.txt")).toBeTruthy();
  });
});
