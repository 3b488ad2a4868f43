import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialAppFields, useAppState } from "../../app/appState";
import { chart, line, spokenLine } from "../../charts/chartFixture";
import { answerQuestion } from "../../testing/answerQuestion";
import { FakeNative, FakeStudioBackend } from "./fakeStudio.test-support";
import { deleteQuestion } from "./useRecordingStudio";
import { renderStudio as render } from "./renderStudio.test-support";
import type { AudioStatus, LocalTake, ServerTake } from "./studioTypes";

const session = { id: "5b1d3c2a-8e4f-4a6b-9c0d-1e2f3a4b5c6d", song_id: "song-1" };
const lines = [
  spokenLine("l1", 1500, 3000, "Is this the real life"),
  line("l2", 8000, 9000, { text: "Is this just fantasy", singers: ["P2"] }),
  line("l3", 20_000, 22_000, { text: "Caught in a landslide", singers: ["P1", "P2"] }),
];
const studioChart = chart(lines);

const localTake = (id: string, lineId = "l1"): LocalTake => ({
  id,
  lineId,
  durationSamples: 120_000,
  songStartSample: 72_000,
  latencyOffsetSamples: 480,
});

const serverTake = (id: string, fields: Partial<ServerTake> = {}): ServerTake => ({
  id,
  line_id: "l1",
  storage_path: `g/${id}.wav`,
  selected: false,
  upload_complete: false,
  attempt: 1,
  ...fields,
});

let native: FakeNative;
let backend: FakeStudioBackend;

const renderStudio = (finished = false) =>
  render(backend, { session, me: { part: "P1", finished }, chart: studioChart });

const button = (name: string | RegExp) => screen.getByRole("button", { name });
const startRequests = () =>
  native.named("audio_start").map((call) => call.args.request as Record<string, unknown>);

async function loadInstrumental() {
  fireEvent.click(button("Instrumental laden"));
  await screen.findByText("Instrumental und Guide sind lokal bereit.");
}

beforeEach(() => {
  useAppState.setState({ ...initialAppFields });
  window.localStorage.clear();
  window.sessionStorage.clear();
  native = new FakeNative();
  native.install();
  backend = new FakeStudioBackend();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  FakeNative.uninstall();
});

describe("locked states", () => {
  it("records only with the instrumental loaded and headphones confirmed; level and click test need neither", async () => {
    renderStudio();
    await screen.findByRole("option", { name: "USB" });
    for (const name of ["Diese Zeile aufnehmen", "Alle meine Zeilen"])
      expect(button(name)).toHaveProperty("disabled", true);
    expect(button("Pegel testen · 10 s")).toHaveProperty("disabled", false);
    expect(button("Mit Klick kalibrieren")).toHaveProperty("disabled", false);

    await loadInstrumental();
    expect(backend.calls.filter((call) => call.kind === "sign").map((call) => call.args)).toEqual([
      ["g/s/instrumental.flac", 300],
      ["g/s/vocals.flac", 300],
    ]);
    expect(screen.queryByText("Keine getrennte Stimme")).toBeNull();
    expect(native.named("audio_prepare")[0]?.args.origin).toBe("https://api.example.org");
    expect(button("Diese Zeile aufnehmen")).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByRole("checkbox", { name: /Ich nutze Kopfhörer/ }));
    expect(button("Diese Zeile aufnehmen")).toHaveProperty("disabled", false);
  });

  it("while the engine runs, everything but Abbrechen is disabled and audioBusy holds the app", async () => {
    native.status = { ...native.status, running: true, phase: "Aufnahme", positionMs: 500 };
    renderStudio();
    await screen.findByRole("button", { name: "Abbrechen" });
    await waitFor(() => expect(useAppState.getState().audioBusy).toBe(true));
    for (const name of [
      "Geräte neu laden",
      "Pegel testen · 10 s",
      "Mit Klick kalibrieren",
      "Offset speichern",
      "Instrumental laden",
    ]) {
      expect(button(name)).toHaveProperty("disabled", true);
    }
    for (const field of ["Mikrofon", "Kopfhörer / Ausgabe", "Zeile wählen", "Latenz-Offset (ms)"]) {
      expect(screen.getByLabelText(field)).toHaveProperty("disabled", true);
    }
    expect(screen.getByText("Aufnahme")).toBeTruthy();
    // 1000 ms to the first line: its countdown.
    expect(screen.getByTestId("countdown").textContent).toBe("1");
    fireEvent.click(button("Abbrechen"));
    expect(native.named("audio_stop")).toHaveLength(1);
  });

  it("shows an engine error on every poll while it lasts", async () => {
    native.status = { ...native.status, phase: "Fehler", error: "Kein Eingabegerät gefunden." };
    renderStudio();
    expect((await screen.findByRole("alert")).textContent).toBe("Kein Eingabegerät gefunden.");
  });
});

describe("stems", () => {
  it("a song without a separated voice loads the instrumental alone and says so", async () => {
    backend.song = { instrumental_path: "g/s/instrumental.flac", vocals_path: null };
    renderStudio();
    fireEvent.click(await screen.findByRole("button", { name: "Instrumental laden" }));
    await screen.findByText(/Instrumental ist lokal bereit\. Kein Vocal-Guide verfügbar\./);
    const mark = screen.getByText("Keine getrennte Stimme");
    expect(mark.getAttribute("title")).toBe("Dieser Song hat keine getrennte Originalstimme.");
    expect(backend.calls.filter((call) => call.kind === "sign").map((call) => call.args)).toEqual([
      ["g/s/instrumental.flac", 300],
    ]);
  });
});

describe("messages beside their controls", () => {
  const inside = (selector: string) => within(document.querySelector<HTMLElement>(selector)!);
  const headphones = () => screen.getByRole("checkbox", { name: /Ich nutze Kopfhörer/ });
  const pollsPass = async (count: number) => {
    const seen = native.named("audio_status").length;
    await waitFor(() => expect(native.named("audio_status").length).toBeGreaterThanOrEqual(seen + count));
  };
  async function runStarted(name: string, phase: string, fields: Partial<AudioStatus> = {}) {
    const starts = startRequests().length;
    fireEvent.click(button(name));
    await waitFor(() => expect(startRequests()).toHaveLength(starts + 1));
    native.status = { ...native.status, running: true, phase, error: "", peak: 0, ...fields };
    await screen.findByRole("button", { name: "Abbrechen" });
  }
  const runEnds = (fields: Partial<AudioStatus>) => {
    native.status = { ...native.status, running: false, phase: "Fertig", ...fields };
  };

  it("says why recording, saving the offset and handing in are disabled", async () => {
    renderStudio();
    await screen.findByRole("option", { name: "USB" });
    for (const name of ["Diese Zeile aufnehmen", "Alle meine Zeilen"]) {
      const record = screen.getByRole("button", {
        name,
        description: "Bitte zuerst bestätigen, dass du Kopfhörer nutzt.",
      });
      expect(record).toHaveProperty("disabled", true);
    }
    fireEvent.click(headphones());
    expect(
      screen.getByRole("button", {
        name: "Alle meine Zeilen",
        description: "Bitte zuerst das Instrumental laden.",
      }),
    ).toHaveProperty("disabled", true);
    await loadInstrumental();
    expect(button("Alle meine Zeilen")).toHaveProperty("disabled", false);
    expect(button("Alle meine Zeilen").getAttribute("aria-describedby")).toBeNull();

    fireEvent.change(screen.getByLabelText("Latenz-Offset (ms)"), { target: { value: "2500" } });
    expect(
      screen.getByRole("button", {
        name: "Offset speichern",
        description: "Speichern geht nur für einen Offset zwischen −2000 und 2000 ms.",
      }),
    ).toHaveProperty("disabled", true);
    expect(
      screen.getByRole("button", {
        name: "Meine Stimme abgeben",
        description: "Abgeben geht, sobald jede deiner Zeilen einen ausgewählten Take hat.",
      }),
    ).toHaveProperty("disabled", true);
  });

  it("a run that refused some lines lists the kept takes and names the lines beside the record buttons", async () => {
    const refusal = "Aussetzer bei 0:42 — Zeilen 7 und 8 bitte neu aufnehmen.";
    renderStudio();
    await loadInstrumental();
    fireEvent.click(headphones());
    await runStarted("Alle meine Zeilen", "Aufnahme");
    native.takes = [localTake("t1")];
    runEnds({ error: refusal, takes: native.takes });
    // The record controls come back when the stage steps aside.
    await waitFor(() => expect(document.querySelector(".studio-record")).not.toBeNull());
    expect((await inside(".studio-record").findByRole("alert")).textContent).toBe(refusal);
    await screen.findByText("Lokaler Versuch 1");
    expect(screen.getAllByRole("alert")).toHaveLength(1);

    // The kept take's own failure shows at the take, and later polls do not overwrite it.
    backend.failures.register_take = "Diese Session nimmt keine Takes mehr an.";
    fireEvent.click(button("Hochladen & auswählen"));
    const take = within(screen.getByRole("listitem"));
    expect((await take.findByRole("alert")).textContent).toBe("Diese Session nimmt keine Takes mehr an.");
    await pollsPass(2);
    expect(take.getByRole("alert").textContent).toBe("Diese Session nimmt keine Takes mehr an.");
    expect(inside(".studio-record").getByRole("alert").textContent).toBe(refusal);

    // A new run makes the old refusal obsolete.
    await runStarted("Diese Zeile aufnehmen", "Aufnahme");
    expect(screen.queryAllByRole("alert")).toHaveLength(0);
  });

  it("the click calibration shows its offset and its refusal beside its button", async () => {
    renderStudio();
    await runStarted("Mit Klick kalibrieren", "Kalibrierung");
    runEnds({ latencyMs: 12.5 });
    expect((await inside(".studio-calibration").findByRole("status")).textContent).toBe(
      "Klick-Offset: 12.5 ms. Mit „Offset speichern“ übernehmen.",
    );
    await runStarted("Mit Klick kalibrieren", "Kalibrierung", { latencyMs: null });
    expect(screen.queryByRole("status")).toBeNull();
    runEnds({ phase: "Fehler", error: "Audiolücke über 10 ms. Bitte erneut messen." });
    expect((await inside(".studio-calibration").findByRole("alert")).textContent).toBe(
      "Audiolücke über 10 ms. Bitte erneut messen.",
    );
  });

  it("a level test warns when the microphone stayed silent for its whole length", async () => {
    renderStudio();
    await runStarted("Pegel testen · 10 s", "Aufnahme");
    await pollsPass(2);
    runEnds({});
    expect((await inside(".studio-level-test").findByRole("status")).textContent).toBe(
      "Kein Signal vom Mikrofon — ist das richtige Gerät gewählt?",
    );

    // A voice early in the test counts even when the last blocks were quiet.
    await runStarted("Pegel testen · 10 s", "Aufnahme", { peak: 0.3 });
    const meter = screen.getByLabelText("Mikrofonpegel");
    await waitFor(() => expect(meter).toHaveProperty("value", 0.3));
    native.status = { ...native.status, peak: 0 };
    await waitFor(() => expect(meter).toHaveProperty("value", 0));
    const takeReads = native.named("audio_takes").length;
    runEnds({});
    await waitFor(() => expect(native.named("audio_takes").length).toBe(takeReads + 1));
    expect(screen.queryByRole("status")).toBeNull();
  });
});

describe("recording requests", () => {
  it("one line or all of mine, from four seconds before to 300 ms plus the offset after", async () => {
    window.localStorage.setItem("lyrafold.latency.Mic.Phones", "12.5");
    renderStudio();
    await waitFor(() => expect(screen.getByLabelText("Latenz-Offset (ms)")).toHaveProperty("value", "12.5"));
    await loadInstrumental();
    fireEvent.click(screen.getByRole("checkbox", { name: /Ich nutze Kopfhörer/ }));
    fireEvent.click(button("Diese Zeile aufnehmen"));
    await waitFor(() => expect(startRequests()).toHaveLength(1));
    fireEvent.click(button("Alle meine Zeilen"));
    await waitFor(() => expect(startRequests()).toHaveLength(2));
    const [one, all] = startRequests();
    expect(one).toMatchObject({
      mode: "record",
      source: "audio-1",
      guide: "audio-2",
      input: "Mic",
      output: "Phones",
      startMs: -2500,
      endMs: 3312.5,
      latencyMs: 12.5,
      userId: "me",
      sessionId: session.id,
      lines: [{ id: "l1", startMs: 1500, endMs: 3000, number: 1 }],
    });
    // Numbered as the singer sees them in the line choice, so a refusal can name them.
    expect(all?.lines).toEqual([
      { id: "l1", startMs: 1500, endMs: 3000, number: 1 },
      { id: "l3", startMs: 20_000, endMs: 22_000, number: 2 },
    ]);
    expect(all?.endMs).toBe(22_312.5);
    fireEvent.change(screen.getByLabelText("Zeile wählen"), { target: { value: "l3" } });
    fireEvent.click(button("Diese Zeile aufnehmen"));
    await waitFor(() => expect(startRequests()).toHaveLength(3));
    expect(startRequests()[2]?.lines).toEqual([{ id: "l3", startMs: 20_000, endMs: 22_000, number: 2 }]);
  });

  it("a refused start clears audioBusy and shows the engine's sentence unchanged", async () => {
    native.failures.audio_start = "Ungültiger Aufnahmebereich.";
    renderStudio();
    fireEvent.click(button("Pegel testen · 10 s"));
    expect((await screen.findByRole("alert")).textContent).toBe("Ungültiger Aufnahmebereich.");
    expect(useAppState.getState().audioBusy).toBe(false);
  });

  it("changing the microphone loads the offset stored for the new pair, or 0", async () => {
    window.localStorage.setItem("lyrafold.latency.USB.Phones", "-20");
    renderStudio();
    await screen.findByRole("option", { name: "USB" });
    const offset = screen.getByLabelText("Latenz-Offset (ms)");
    fireEvent.change(offset, { target: { value: "33" } });
    fireEvent.change(screen.getByLabelText("Mikrofon"), { target: { value: "USB" } });
    await waitFor(() => expect(offset).toHaveProperty("value", "-20"));
    fireEvent.change(screen.getByLabelText("Mikrofon"), { target: { value: "" } });
    await waitFor(() => expect(offset).toHaveProperty("value", "0"));
  });
});

describe("status poll", () => {
  it("keeps one audio_status request in flight and skips the ticks meanwhile", async () => {
    vi.useFakeTimers();
    native.heldStatus = [];
    renderStudio();
    await act(() => vi.advanceTimersByTimeAsync(550));
    expect(native.named("audio_status")).toHaveLength(1);
    await act(async () => {
      native.heldStatus?.shift()?.(native.status);
      await vi.advanceTimersByTimeAsync(100);
    });
    expect(native.named("audio_status")).toHaveLength(2);
  });

  it("at the end of a calibration run refreshes the takes and offers the measured offset unsaved", async () => {
    native.status = { ...native.status, running: true, phase: "Kalibrierung" };
    renderStudio();
    await waitFor(() => expect(useAppState.getState().audioBusy).toBe(true));
    const takeReads = native.named("audio_takes").length;
    native.takes = [localTake("t1")];
    native.status = { ...native.status, running: false, phase: "Fertig", latencyMs: 41.27 };
    await screen.findByText("Klick-Offset: 41.3 ms. Mit „Offset speichern“ übernehmen.");
    expect(native.named("audio_takes").length).toBe(takeReads + 1);
    expect(screen.getByLabelText("Latenz-Offset (ms)")).toHaveProperty("value", "41.27");
    expect(screen.getByText("Lokaler Versuch 1")).toBeTruthy();
    expect(useAppState.getState().audioBusy).toBe(false);
    expect(window.localStorage.length).toBe(0);
    fireEvent.click(button("Offset speichern"));
    expect(window.localStorage.getItem("lyrafold.latency.Mic.Phones")).toBe("41.27");
  });
});

describe("pushed status", () => {
  it("follows the shell's pushes without asking, shows a failure, and stops watching on close", async () => {
    FakeNative.uninstall();
    native.install({ pushing: true });
    const { unmount } = renderStudio();
    await waitFor(() => expect(native.watchers.size).toBe(1));
    act(() => native.push({ ...native.status, running: true, phase: "Kalibrierung" }));
    await waitFor(() => expect(useAppState.getState().audioBusy).toBe(true));
    native.takes = [localTake("t1")];
    act(() => native.push({ ...native.status, running: false, phase: "Fertig", latencyMs: 12.5 }));
    await screen.findByText("Klick-Offset: 12.5 ms. Mit „Offset speichern“ übernehmen.");
    expect(screen.getByText("Lokaler Versuch 1")).toBeTruthy();
    expect(useAppState.getState().audioBusy).toBe(false);
    act(() => native.push({ failure: "Audio-Status nicht verfügbar." }));
    await screen.findByText("Audio-Status nicht verfügbar.");
    expect(native.named("audio_status")).toHaveLength(0);
    unmount();
    expect(native.watchers.size).toBe(0);
  });
});

describe("takes", () => {
  it("a selected take cannot be uploaded again or deleted", async () => {
    native.takes = [localTake("t1"), localTake("t2"), localTake("t9", "l3")];
    backend.serverTakes = [
      serverTake("t1", { selected: true, upload_complete: true }),
      serverTake("t2", { upload_complete: true }),
    ];
    renderStudio();
    const [first, second] = (await screen.findAllByRole("listitem")).map((item) => within(item));
    expect(screen.getAllByRole("listitem")).toHaveLength(2);
    expect(first?.getByText("2.5 s · Für den Mix ausgewählt")).toBeTruthy();
    expect(first?.getByRole("button", { name: "Löschen" })).toHaveProperty("disabled", true);
    expect(first?.getByRole("button", { name: "Auswählen" })).toHaveProperty("disabled", true);
    expect(second?.getByText("2.5 s · Hochgeladen")).toBeTruthy();
    expect(second?.getByRole("button", { name: "Löschen" })).toHaveProperty("disabled", false);
    expect(screen.getByText("P1 · 1 von 2 Zeilen ausgewählt")).toBeTruthy();
  });

  it("a take the backend already holds completely is only selected", async () => {
    native.takes = [localTake("t1")];
    renderStudio();
    fireEvent.click(await screen.findByRole("button", { name: "Hochladen & auswählen" }));
    await screen.findByText("Take hochgeladen und für den Mix ausgewählt.");
    expect(backend.calls.filter((call) => call.kind === "rpc")).toEqual([
      {
        kind: "rpc",
        name: "register_take",
        args: {
          p_id: "t1",
          p_session: session.id,
          p_line: "l1",
          p_samples: 120_000,
          p_start: 72_000,
          p_latency: 480,
          p_bytes: 6,
        },
      },
      { kind: "rpc", name: "select_take", args: { p_take: "t1" } },
    ]);
  });

  it("deletes from the outside in, and keeps the local take when the server refuses", async () => {
    native.takes = [localTake("t1")];
    backend.serverTakes = [serverTake("t1")];
    renderStudio();
    backend.failures.remove_take = "Dieser Take gehört nicht dir.";
    fireEvent.click(await screen.findByRole("button", { name: "Löschen" }));
    await answerQuestion(deleteQuestion, "Löschen");
    expect((await screen.findByRole("alert")).textContent).toBe("Dieser Take gehört nicht dir.");
    expect(native.named("audio_delete_take")).toHaveLength(0);

    delete backend.failures.remove_take;
    backend.calls.length = 0;
    fireEvent.click(button("Löschen"));
    await answerQuestion(deleteQuestion, "Löschen");
    await waitFor(() => expect(native.named("audio_delete_take")).toHaveLength(1));
    expect(backend.calls.slice(0, 2).map((call) => call.name)).toEqual(["takes:remove", "remove_take"]);
    expect(native.named("audio_delete_take")[0]?.args).toEqual({ id: "t1", userId: "me" });
  });
});

describe("hand-in and closing", () => {
  it("hands in once every line is covered, also by takes from another computer", async () => {
    backend.serverTakes = [
      serverTake("x1", { selected: true, upload_complete: true }),
      serverTake("x3", { line_id: "l3", selected: true, upload_complete: false }),
    ];
    const { unmount } = renderStudio();
    await screen.findByText("P1 · 1 von 2 Zeilen ausgewählt");
    expect(button("Meine Stimme abgeben")).toHaveProperty("disabled", true);
    unmount();
    backend.serverTakes[1] = serverTake("x3", { line_id: "l3", selected: true, upload_complete: true });
    renderStudio();
    await waitFor(() => expect(button("Meine Stimme abgeben")).toHaveProperty("disabled", false));
    fireEvent.click(button("Meine Stimme abgeben"));
    await screen.findByText("Deine Stimme ist abgegeben. Der Host kann den Mix starten.");
    expect(backend.calls.find((call) => call.name === "finish_recording")?.args).toEqual({
      p_session: session.id,
      p_latency: 0,
    });
  });

  it("closing stops the engine and releases every prepared identifier", async () => {
    const { unmount } = renderStudio();
    await loadInstrumental();
    unmount();
    expect(native.named("audio_stop")).toHaveLength(1);
    expect(native.named("audio_release").map((call) => call.args.id)).toEqual(["audio-1", "audio-2"]);
  });

  it("in the browser shows only the notice and the hand-in button", async () => {
    FakeNative.uninstall();
    renderStudio();
    await waitFor(() => expect(backend.calls.some((call) => call.name === "takes")).toBe(true));
    expect(
      screen.getByText("Aufnahmen funktionieren in der installierten Lyrafold-App für Mac und Windows."),
    ).toBeTruthy();
    expect(screen.getAllByRole("button").map((element) => element.textContent)).toEqual([
      "Meine Stimme abgeben",
    ]);
    expect(native.calls).toHaveLength(0);
  });
});

describe("scores and the stage", () => {
  const scored = (id: string, lineId: string, inTunePercent: number): LocalTake => ({
    ...localTake(id, lineId),
    score: {
      inTunePercent,
      medianCents: 3,
      timingMs: 12,
      peakDbfs: -6,
      clipping: false,
      tooQuiet: false,
      bleedDb: null,
    },
  });

  it("shows each take's figures, marks the best and adopts suggestions only where the singer has not picked", async () => {
    native.takes = [scored("t1", "l1", 60), scored("t2", "l1", 95), scored("t3", "l3", 80)];
    backend.serverTakes = [serverTake("t1", { selected: true, upload_complete: true })];
    renderStudio();
    const [, second] = (await screen.findAllByRole("listitem")).map((item) => within(item));
    expect(second?.getByText("Treffsicherheit 95 %")).toBeTruthy();
    expect(second?.getByText("Vorschlag")).toBeTruthy();
    expect(screen.getAllByText("Vorschlag")).toHaveLength(1);
    // The hand-in summary: the chosen take's figures, and the line still open.
    const summary = within(screen.getByRole("table"));
    expect(summary.getByText("Treffsicherheit 60 % · 12 ms zu spät · Spitze -6 dBFS")).toBeTruthy();
    expect(summary.getByText("Noch kein Take ausgewählt.")).toBeTruthy();

    fireEvent.click(button("Vorschläge übernehmen"));
    await screen.findByText("Ein Vorschlag wurde hochgeladen und ausgewählt.");
    const registered = backend.calls.filter((call) => call.name === "register_take");
    expect(registered.map((call) => (call.args as { p_id: string }).p_id)).toEqual(["t3"]);
  });

  it("a recording gives the stage the window; Escape stops it; then the studio returns", async () => {
    renderStudio();
    await loadInstrumental();
    fireEvent.click(screen.getByRole("checkbox", { name: /Ich nutze Kopfhörer/ }));
    fireEvent.click(button("Alle meine Zeilen"));
    await waitFor(() => expect(startRequests()).toHaveLength(1));
    native.status = { ...native.status, running: true, phase: "Aufnahme", positionMs: 1700, peak: 0.3 };
    const stage = within(await screen.findByRole("dialog", { name: "Bühne" }));
    expect(screen.queryByLabelText("Mikrofon")).toBeNull();
    expect(stage.getByTestId("countdown").textContent).toBe("Du bist dran!");
    // "Is this the real life" with word times: the sweep follows them; the next line waits below.
    // The sung colour is clipped to the part sung: the first word's is open, the last's shut.
    const clips = () =>
      [...document.querySelectorAll<HTMLElement>(".run-stage-sweep")].map((sweep) => sweep.style.clipPath);
    expect(clips()[0]).toMatch(/^inset\(0 \d+% 0 0\)$/);
    expect(clips()[0]).not.toBe("inset(0 100% 0 0)");
    expect(clips().at(-1)).toBe("inset(0 100% 0 0)");
    expect(stage.getByText("Danach: Caught in a landslide")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(native.named("audio_stop")).toHaveLength(1);

    native.status = { ...native.status, running: false, phase: "Abgebrochen" };
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(screen.getByLabelText("Mikrofon")).toBeTruthy();
  });

  it("a studio opened while its recording still runs shows that run's stage, then the new takes", async () => {
    renderStudio();
    await loadInstrumental();
    fireEvent.click(screen.getByRole("checkbox", { name: /Ich nutze Kopfhörer/ }));
    fireEvent.click(button("Diese Zeile aufnehmen"));
    await waitFor(() => expect(startRequests()).toHaveLength(1));
    native.status = { ...native.status, running: true, phase: "Aufnahme", positionMs: 1700, peak: 0.3 };
    await screen.findByRole("dialog", { name: "Bühne" });
    // The singer leaves; the engine is still saving when they come back.
    cleanup();
    expect(native.named("audio_stop")).toHaveLength(1);
    renderStudio();
    const stage = within(await screen.findByRole("dialog", { name: "Bühne" }));
    expect(stage.getByTestId("countdown").textContent).toBe("Du bist dran!");
    expect(document.querySelector(".run-stage-line")?.textContent).toMatch(/real/);
    expect(stage.queryByText(/^Danach:/)).toBeNull(); // one line was recorded, not all of them
    expect(screen.queryByLabelText("Mikrofon")).toBeNull();

    native.takes = [localTake("t9")];
    native.status = { ...native.status, running: false, phase: "Fertig", takes: native.takes };
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(await screen.findByText(/Lokaler Versuch 1/)).toBeTruthy();
    expect(screen.getByLabelText("Mikrofon")).toBeTruthy();
  });
});
