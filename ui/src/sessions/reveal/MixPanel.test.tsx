import type { Session, User } from "@supabase/supabase-js";
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialAppFields, useAppState } from "../../app/appState";
import { BackendContext } from "../../app/BackendContext";
import { answerQuestion } from "../../testing/answerQuestion";
import { ConfirmDialog } from "../../ui/ConfirmDialog";
import type { PlayerRow, SessionRow } from "../sessionTypes";
import { fakeDesktop, FakeMixClient } from "./fakeMixWorld.test-support";
import { cancelMixQuestion, MixPanel, mixSavedNote, partialMixQuestion } from "./MixPanel";
import type { MixRow } from "./mixTypes";
import { desktopOnlyMixText } from "./RevealPlayer";
import type { StageLine } from "./stage";

const sessionId = "5d1c7a20-3b4e-4f60-9a8b-7c6d5e4f3a21";

const sessionRow = (fields: Partial<SessionRow> = {}): SessionRow => ({
  id: sessionId,
  group_id: "g1",
  song_id: "song-1",
  host_id: "host",
  title: "Bohemian Rhapsody",
  artist: "Queen",
  player_count: 2,
  status: "done",
  assignment_version: 1,
  mix_job_id: null,
  reveal_at: null,
  ...fields,
});

const player = (user_id: string, fields: Partial<PlayerRow> = {}): PlayerRow => ({
  user_id,
  part: "P1",
  display_name: user_id,
  ready: true,
  finished: true,
  reveal_ready: false,
  ...fields,
});

const mixRow: MixRow = {
  id: "mix-1",
  session_id: sessionId,
  group_id: "g1",
  created_at: "2026-03-01T20:00:00Z",
  title: "Bohemian Rhapsody",
  artist: "Queen",
  duration_ms: 200_000,
  wav_path: "g1/mix-1.wav",
  mp3_path: "g1/mix-1.mp3",
  credits: { l1: ["Anna", "Ben"] },
};

const lines: StageLine[] = [
  { id: "l1", startMs: 1000, endMs: 4000, text: "Is this the real life?" },
  { id: "l2", startMs: 4000, endMs: 8000, text: "Is this just fantasy?" },
];

function renderPanel(
  client: FakeMixClient,
  userId: string,
  session: SessionRow,
  players: PlayerRow[],
  voiceSeparated = true,
) {
  const backend = {
    client: client.asClient(),
    connection: { url: "https://api.example.org", key: "k" },
    session: {} as Session,
    user: { id: userId } as User,
  };
  const view = (s: SessionRow, p: PlayerRow[]) => (
    <BackendContext.Provider value={backend}>
      <MixPanel session={s} players={p} lines={lines} voiceSeparated={voiceSeparated} />
      <ConfirmDialog />
    </BackendContext.Provider>
  );
  const rendered = render(view(session, players));
  return { ...rendered, update: (s: SessionRow, p: PlayerRow[]) => rendered.rerender(view(s, p)) };
}

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

let desktop: ReturnType<typeof fakeDesktop> | undefined;
beforeEach(() => {
  useAppState.setState({ ...initialAppFields, page: "sessions", groupId: "g1", sessionId });
});
afterEach(() => {
  cleanup();
  desktop?.remove();
  desktop = undefined;
  vi.restoreAllMocks();
});

describe("mix settings while recording", () => {
  it("starts with the defaults; strength waits for pitch correction but is sent anyway", async () => {
    const client = new FakeMixClient();
    renderPanel(client, "host", sessionRow({ status: "recording" }), [player("host"), player("b")]);
    expect((screen.getByRole("combobox", { name: "Sound" }) as HTMLSelectElement).value).toBe("clean");
    const strength = screen.getByRole("slider", { name: "Stärke · 40 %" }) as HTMLInputElement;
    expect(strength.disabled).toBe(true);
    await userEvent.click(screen.getByRole("checkbox", { name: "Tonhöhe korrigieren" }));
    expect(strength.disabled).toBe(false);
    await userEvent.click(screen.getByRole("checkbox", { name: "Tonhöhe korrigieren" }));
    await userEvent.selectOptions(screen.getByRole("combobox", { name: "Sound" }), "party");
    await userEvent.click(button("Mix starten"));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(client.rpcCalls).toEqual([
      {
        name: "start_mix",
        args: {
          p_session: sessionId,
          p_autotune: false,
          p_strength: 0.4,
          p_preset: "party",
          p_guide: false,
          p_allow_partial: false,
        },
      },
    ]);
    expect(await screen.findByText("Der Mix ist in der Warteschlange.")).toBeTruthy();
  });

  it("drops the queue notice once the session has moved on, also when the mix is done", async () => {
    const client = new FakeMixClient();
    const panel = renderPanel(client, "host", sessionRow({ status: "recording" }), [player("host")]);
    await userEvent.click(button("Mix starten"));
    await screen.findByText("Der Mix ist in der Warteschlange.");
    panel.update(sessionRow({ status: "mixing", mix_job_id: "job-1" }), [player("host")]);
    client.mixes = [mixRow];
    panel.update(sessionRow({ status: "done", mix_job_id: "job-1" }), [player("host")]);
    await screen.findByText(mixSavedNote);
    expect(screen.queryByText("Der Mix ist in der Warteschlange.")).toBeNull();
  });

  it("a song without a separated voice cannot mix the original voice in, and says why", async () => {
    const client = new FakeMixClient();
    renderPanel(client, "host", sessionRow({ status: "recording" }), [player("host"), player("b")], false);
    const guide = screen.getByRole("checkbox", {
      name: "Originalstimme leise dazumischen",
    }) as HTMLInputElement;
    expect(guide.disabled).toBe(true);
    expect(guide.checked).toBe(false);
    expect(guide.getAttribute("aria-describedby")).toBeTruthy();
    expect(document.getElementById(guide.getAttribute("aria-describedby")!)?.textContent).toBe(
      "Dieser Song hat keine getrennte Originalstimme.",
    );
    await userEvent.click(button("Mix starten"));
    expect(client.rpcCalls[0]?.args).toMatchObject({ p_guide: false });
  });

  it.each([
    { answer: "Jetzt mischen", calls: [true] },
    { answer: "Abbrechen", calls: [] },
  ])("asks before a partial mix (answer $answer)", async ({ answer, calls }) => {
    const client = new FakeMixClient();
    renderPanel(client, "host", sessionRow({ status: "recording" }), [
      player("host"),
      player("b", { finished: false }),
    ]);
    await userEvent.click(button("Mix starten"));
    await answerQuestion(partialMixQuestion, answer);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(client.rpcCalls.map((c) => c.args.p_allow_partial)).toEqual(calls);
  });

  it("shows the service's refusal, is held while audio runs, and shows nothing to other members", async () => {
    const client = new FakeMixClient();
    client.rpcErrors.start_mix = "Nur der Host kann den Mix starten.";
    const { unmount } = renderPanel(client, "host", sessionRow({ status: "recording" }), [player("host")]);
    await userEvent.click(button("Mix starten"));
    expect((await screen.findByRole("alert")).textContent).toBe("Nur der Host kann den Mix starten.");
    act(() => useAppState.setState({ audioBusy: true }));
    expect(button("Mix starten").disabled).toBe(true);
    unmount();
    const { container } = renderPanel(client, "b", sessionRow({ status: "recording" }), [
      player("host"),
      player("b"),
    ]);
    expect(container.textContent).toBe("");
  });
});

describe("mix progress", () => {
  it.each([
    {
      job: null,
      heading: "Euer Song nimmt Form an",
      text: /Entrauschen/,
      line: "0 % · Verarbeitung",
      value: "0",
    },
    {
      job: { status: "queued", progress: 0, error_message: null },
      heading: "Euer Song nimmt Form an",
      text: /Entrauschen/,
      line: "0 % · Warteschlange",
      value: "0",
    },
    {
      job: { status: "running", progress: 42, error_message: null },
      heading: "Euer Song nimmt Form an",
      text: /Entrauschen/,
      line: "42 % · Verarbeitung",
      value: "42",
    },
    {
      job: { status: "failed", progress: 60, error_message: "Der Mix ist fehlgeschlagen: kein Take lesbar." },
      heading: "Der Mix braucht einen neuen Versuch",
      text: /kein Take lesbar/,
      line: "60 % · Verarbeitung",
      value: "60",
    },
  ])("job $job.status", async ({ job, heading, text, line, value }) => {
    const client = new FakeMixClient();
    client.job = job;
    // A mix row that already arrived does not replace the progress while the session mixes.
    client.mixes = [mixRow];
    renderPanel(client, "b", sessionRow({ status: "mixing", mix_job_id: job ? "job-1" : null }), [
      player("b"),
    ]);
    expect(await screen.findByText(line)).toBeTruthy();
    expect(screen.getByRole("heading", { name: heading })).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByRole("progressbar", { name: "Fortschritt eures Mixes" }).getAttribute("value")).toBe(
      value,
    );
    expect(screen.queryByRole("button", { name: "Erneut versuchen" })).toBeNull();
  });

  it("lets the host retry a failed mix (and load again) or call it off after asking", async () => {
    const client = new FakeMixClient();
    client.job = { status: "failed", progress: 10, error_message: "Fehler beim Mischen." };
    renderPanel(client, "host", sessionRow({ status: "mixing", mix_job_id: "job-1" }), [player("host")]);
    await screen.findByText("Fehler beim Mischen.");
    const loadsBefore = client.mixReads;
    await userEvent.click(button("Erneut versuchen"));
    await waitFor(() => expect(client.mixReads).toBe(loadsBefore + 1));
    await userEvent.click(button("Mix absagen"));
    await answerQuestion(cancelMixQuestion, "Abbrechen");
    await userEvent.click(button("Mix absagen"));
    await answerQuestion(cancelMixQuestion, "Mix absagen");
    expect(client.rpcCalls.map((c) => c.args)).toEqual([
      { p_session: sessionId, p_cancel: false },
      { p_session: sessionId, p_cancel: true },
    ]);
  });

  it("follows the job through its channel and removes it on close", async () => {
    const client = new FakeMixClient();
    client.job = { status: "queued", progress: 0, error_message: null };
    const { unmount } = renderPanel(client, "b", sessionRow({ status: "mixing", mix_job_id: "job-1" }), [
      player("b"),
    ]);
    await screen.findByText("0 % · Warteschlange");
    const channel = await waitFor(() => client.live(`mix-${sessionId}`));
    expect(channel.bindings.map((b) => b.filter)).toEqual([
      { event: "*", schema: "public", table: "jobs", filter: `session_id=eq.${sessionId}` },
      { event: "*", schema: "public", table: "mixes", filter: `session_id=eq.${sessionId}` },
    ]);
    client.job = { status: "running", progress: 73, error_message: null };
    act(() => (channel.bindings[0]!.handler as () => void)());
    expect(await screen.findByText("73 % · Verarbeitung")).toBeTruthy();
    unmount();
    expect(channel.removed).toBe(true);
  });
});

describe("the finished mix", () => {
  it("says when it cannot be loaded and loads again on request", async () => {
    const client = new FakeMixClient();
    client.failMixRead = "Keine Verbindung zur Datenbank.";
    renderPanel(client, "b", sessionRow(), [player("b")]);
    expect(await screen.findByText("Der Mix konnte nicht geladen werden.")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe("Keine Verbindung zur Datenbank.");
    client.failMixRead = "";
    client.mixes = [mixRow];
    await userEvent.click(button("Erneut laden"));
    expect(await screen.findByText("Euer gemeinsamer Song")).toBeTruthy();
  });

  it("in a browser only points to the desktop app", async () => {
    const client = new FakeMixClient();
    client.mixes = [mixRow];
    renderPanel(client, "b", sessionRow(), [player("b")]);
    expect(await screen.findByText(desktopOnlyMixText)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Player vorbereiten" })).toBeNull();
    expect(screen.queryByRole("button", { name: "WAV herunterladen" })).toBeNull();
  });

  it("prepares once, downloads each file at most once, and releases everything on close", async () => {
    desktop = fakeDesktop({ outputs: ["Lautsprecher", "Kopfhörer"], defaultOutput: "Kopfhörer" });
    const client = new FakeMixClient();
    client.mixes = [mixRow];
    const { unmount } = renderPanel(client, "b", sessionRow(), [player("host"), player("b")]);
    await waitFor(() =>
      expect((screen.getByRole("combobox", { name: "Ausgabe" }) as HTMLSelectElement).value).toBe(
        "Kopfhörer",
      ),
    );
    await userEvent.click(button("Player vorbereiten"));
    expect(
      await screen.findByText(
        "Player vorbereitet. Du kannst allein hören oder beim gemeinsamen Reveal dabei sein.",
      ),
    ).toBeTruthy();
    expect(desktop.named("audio_prepare")[0]!.args).toEqual({
      url: "https://api.example.org/storage/v1/object/sign/mixes/g1/mix-1.wav?token=t",
      origin: "https://api.example.org",
    });
    expect(client.rpcCalls).toEqual([
      { name: "set_reveal_ready", args: { p_session: sessionId, p_ready: true } },
    ]);

    for (const format of ["WAV", "MP3", "MP3"]) {
      await userEvent.click(button(`${format} herunterladen`));
      await screen.findByText(`Gespeichert: /home/anna/Downloads/Bohemian Rhapsody.${format.toLowerCase()}`);
    }
    expect(client.signed).toEqual(["mixes/g1/mix-1.wav@300", "mixes/g1/mix-1.mp3@300"]);
    expect(desktop.named("audio_export").map((c) => c.args)).toEqual([
      { id: "audio-1", extension: "wav", title: "Bohemian Rhapsody" },
      { id: "audio-2", extension: "mp3", title: "Bohemian Rhapsody" },
      { id: "audio-2", extension: "mp3", title: "Bohemian Rhapsody" },
    ]);

    useAppState.setState({ audioBusy: true });
    unmount();
    expect(desktop.named("audio_stop")).toHaveLength(1);
    expect(desktop.named("audio_release").map((c) => c.args.id)).toEqual(["audio-1", "audio-2"]);
    expect(useAppState.getState().audioBusy).toBe(false);
  });

  it("keeps a member outside the cast unready and the player unprepared when set_reveal_ready fails", async () => {
    desktop = fakeDesktop();
    const client = new FakeMixClient();
    client.mixes = [mixRow];
    const { unmount } = renderPanel(client, "outsider", sessionRow(), [player("host")]);
    await userEvent.click(await screen.findByRole("button", { name: "Player vorbereiten" }));
    await screen.findByRole("button", { name: "Für mich abspielen" });
    expect(client.rpcCalls).toEqual([]);
    unmount();

    client.rpcErrors.set_reveal_ready = "Die Session ist noch nicht fertig.";
    renderPanel(client, "b", sessionRow(), [player("b")]);
    await userEvent.click(await screen.findByRole("button", { name: "Player vorbereiten" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Die Session ist noch nicht fertig.");
    expect(button("Player vorbereiten")).toBeTruthy();
    // The next attempt repeats only the procedure: the file is still in the cache.
    await userEvent.click(button("Player vorbereiten"));
    await screen.findByRole("alert");
    expect(client.signed).toEqual(["mixes/g1/mix-1.wav@300", "mixes/g1/mix-1.wav@300"]);
  });
});

describe("the reveal", () => {
  const at = (msFromNow: number) => new Date(Date.now() + msFromNow).toISOString();
  // The fake procedures leave no loader timing: each probe takes the thread's stamps at once.
  beforeEach(() => vi.stubGlobal("PerformanceObserver", undefined));
  afterEach(() => vi.unstubAllGlobals());
  // A whole clock reading spreads its probes over about two seconds.
  const reading = { timeout: 2000 };
  const starts = () => desktop!.named("audio_start").map((c) => c.args.request as Record<string, unknown>);

  it("joins each scheduled reveal once, counts down on the stage and then credits the voices", async () => {
    desktop = fakeDesktop();
    const client = new FakeMixClient();
    client.mixes = [mixRow];
    let session = sessionRow();
    let players = [player("host"), player("b", { reveal_ready: true })];
    const panel = renderPanel(client, "host", session, players);
    await userEvent.click(await screen.findByRole("button", { name: "Player vorbereiten" }));
    expect(button("Gemeinsamen Reveal starten").disabled).toBe(true);
    expect(screen.getByText(/^1 Player vorbereitet\./)).toBeTruthy();

    players = [player("host", { reveal_ready: true }), player("b", { reveal_ready: true })];
    panel.update(session, players);
    expect(screen.getByText(/^2 Player vorbereitet\./)).toBeTruthy();
    await userEvent.click(button("Gemeinsamen Reveal starten"));
    expect(client.rpcCalls.at(-1)).toEqual({ name: "schedule_reveal", args: { p_session: sessionId } });
    expect(starts()).toEqual([]);

    const revealAt = Date.now() + 15_000;
    session = { ...session, reveal_at: new Date(revealAt).toISOString() };
    panel.update(session, players);
    await waitFor(() => expect(starts()).toHaveLength(1), reading);
    // The time the readings took is taken off the delay (the fake server runs on this clock).
    const untilReveal = revealAt - Date.now();
    // The engine reads the server's clock itself, as the signed-in member.
    expect(desktop!.named("server_clock").map((c) => c.args)).toEqual([
      { origin: "https://api.example.org", key: "k", token: "member-token" },
    ]);
    expect(starts()[0]).toMatchObject({ mode: "listen", source: "audio-1", scheduled: true, endMs: 200_000 });
    expect(Math.abs((starts()[0]!.delayMs as number) - untilReveal)).toBeLessThan(200);
    const engineReveal = performance.now() + untilReveal;
    expect(Math.abs((starts()[0]!.startAtMs as number) - engineReveal)).toBeLessThan(200);

    act(() => {
      desktop!.state.status = { running: true, phase: "Wiedergabe", positionMs: -14_200, error: "" };
    });
    expect(await screen.findByText("15")).toBeTruthy();
    expect(screen.getByText("Der Vorhang öffnet sich in …")).toBeTruthy();
    // The engine's own figure, as it answered.
    expect(screen.getByText("Synchron auf ± 1 ms")).toBeTruthy();
    await waitFor(() => expect(useAppState.getState().audioBusy).toBe(true));

    act(() => {
      desktop!.state.status = { running: true, phase: "Wiedergabe", positionMs: 1_500, error: "" };
    });
    expect(await screen.findByText("Anna + Ben")).toBeTruthy();
    expect(screen.getByText("Is this the real life?")).toBeTruthy();
    expect(screen.getByRole("region", { name: "Bühne" }).className).toContain("playing");

    await userEvent.click(button("Stoppen"));
    act(() => {
      desktop!.state.status = { running: false, phase: "Abgebrochen", positionMs: 1_600, error: "" };
    });
    await screen.findByText("Bereit für euren großen Moment?");
    // Rows that come back with the same reveal time do not restart it; a second schedule does.
    panel.update({ ...session, reveal_at: null }, [player("host"), player("b")]);
    panel.update({ ...session }, [...players]);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(starts()).toHaveLength(1);
    const lateReveal = Date.now() - 10_000;
    panel.update({ ...session, reveal_at: new Date(lateReveal).toISOString() }, players);
    await waitFor(() => expect(starts()).toHaveLength(2), reading);
    expect(Math.abs((starts()[1]!.delayMs as number) - (lateReveal - Date.now()))).toBeLessThan(200);
  });

  it("ignores a reveal that is over, and shows the engine's and the clock's failures", async () => {
    desktop = fakeDesktop();
    const client = new FakeMixClient();
    client.mixes = [mixRow];
    const players = [player("b", { reveal_ready: true })];
    const panel = renderPanel(client, "b", sessionRow({ reveal_at: at(-250_000) }), players);
    await userEvent.click(await screen.findByRole("button", { name: "Player vorbereiten" }));
    await waitFor(() => expect(desktop!.named("server_clock")).toHaveLength(1), reading);
    await waitFor(() => expect(desktop!.named("audio_clock").length).toBeGreaterThan(0), reading);
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(starts()).toEqual([]);
    expect(screen.queryByRole("alert")).toBeNull();

    desktop.state.failures.server_clock = "Serverzeit konnte nicht gemessen werden.";
    panel.update(sessionRow({ reveal_at: at(5_000) }), players);
    expect((await screen.findByRole("alert")).textContent).toBe("Serverzeit konnte nicht gemessen werden.");

    act(() => {
      desktop!.state.status = {
        running: false,
        phase: "Fehler",
        positionMs: 0,
        error: "Das Ausgabegerät ist verschwunden.",
      };
    });
    await waitFor(() =>
      expect(screen.getByRole("alert").textContent).toBe("Das Ausgabegerät ist verschwunden."),
    );
  });

  it("plays alone on the chosen output and clears audioBusy after a refused start", async () => {
    desktop = fakeDesktop({ outputs: ["Lautsprecher"] });
    desktop.state.failures.audio_start = "Es läuft bereits eine Aufnahme.";
    const client = new FakeMixClient();
    client.mixes = [mixRow];
    renderPanel(client, "outsider", sessionRow(), [player("host")]);
    await userEvent.click(await screen.findByRole("button", { name: "Player vorbereiten" }));
    await userEvent.selectOptions(screen.getByRole("combobox", { name: "Ausgabe" }), "Lautsprecher");
    await userEvent.click(button("Für mich abspielen"));
    expect((await screen.findByRole("alert")).textContent).toBe("Es läuft bereits eine Aufnahme.");
    expect(starts()[0]).toMatchObject({ output: "Lautsprecher", delayMs: 0, scheduled: false });
    expect(useAppState.getState().audioBusy).toBe(false);
  });
});
