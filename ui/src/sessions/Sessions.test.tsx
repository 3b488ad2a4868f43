import type { Session, User } from "@supabase/supabase-js";
import { Profiler } from "react";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { initialAppFields, useAppState } from "../app/appState";
import { BackendContext } from "../app/BackendContext";
import { chart, line } from "../charts/chartFixture";
import type { Chart } from "../charts/chartTypes";
import { FakeBackendClient } from "../testing/fakeBackendClient.test-support";
import Sessions from "./Sessions";
import type { PlayerRow, SessionRow } from "./sessionTypes";

const band = "g1";
const open = "3f2b8c1e-9a4d-4e6f-8b2a-1c3d5e7f9a0b";

function sessionRow(fields: Partial<SessionRow> = {}): SessionRow {
  return {
    id: open,
    group_id: band,
    song_id: "song-1",
    host_id: "me",
    title: "Bohemian Rhapsody",
    artist: "Queen",
    player_count: 2,
    status: "lobby",
    assignment_version: 3,
    mix_job_id: null,
    reveal_at: null,
    ...fields,
  };
}

const player = (user_id: string, part: string, fields: Partial<PlayerRow> = {}): PlayerRow =>
  ({
    user_id,
    part,
    display_name: `Name ${user_id}`,
    ready: false,
    finished: false,
    reveal_ready: false,
    ...fields,
  }) as PlayerRow;

interface World {
  sessions?: SessionRow[];
  songs?: unknown[];
  players?: PlayerRow[];
  takes?: { user_id: string }[];
  chart?: unknown;
}

// Answers every read at once from the world, counting loads by their session-list read.
function serve(client: FakeBackendClient, world: World) {
  const counter = { loads: 0 };
  client.responder = (table, filters) => {
    switch (table) {
      case "sessions":
        if ("id" in filters) return (world.sessions ?? []).find((s) => s.id === filters.id) ?? null;
        counter.loads += 1;
        return world.sessions ?? [];
      case "songs":
        return world.songs ?? [];
      case "session_players":
        return world.players ?? [];
      case "takes":
        return world.takes ?? [];
      case "session_charts":
        return world.chart === undefined ? null : { chart: world.chart, source_version: 7 };
    }
    return undefined;
  };
  return counter;
}

function renderSessions(client: FakeBackendClient, userId = "me") {
  const backend = {
    client: client.asClient(),
    connection: { url: "https://api.example.org", key: "k" },
    session: {} as Session,
    user: { id: userId } as User,
  };
  return render(
    <BackendContext.Provider value={backend}>
      <Sessions />
    </BackendContext.Provider>,
  );
}

const twoVoices: Chart = chart([
  line("l1", 1000, 2000, { text: "Is this the real life", singers: ["P1"] }),
  line("l2", 2500, 3500, { text: "Is this just fantasy", singers: ["P2"] }),
  line("l3", 4000, 5000, { text: "Caught in a landslide", singers: ["P1", "P2"], type: "duet" }),
]);

beforeEach(() => {
  useAppState.setState({ ...initialAppFields, page: "sessions", groupId: band, sessionId: open });
});
afterEach(cleanup);

describe("the action wrapper", () => {
  it("is busy while a procedure runs, shows its error without loading, and loads after a success", async () => {
    const client = new FakeBackendClient();
    const loads = serve(client, {
      sessions: [sessionRow()],
      players: [player("me", "P1"), player("b", "P2")],
      chart: twoVoices,
    });
    renderSessions(client);
    const ready = await screen.findByRole("button", { name: "Ich bin bereit" });
    await waitFor(() => expect(screen.getByText(/Chart-Version 7/)).toBeTruthy());
    const start = screen.getByRole("button", {
      name: "Aufnahme freigeben",
      description: "Noch sind nicht alle bereit.",
    });
    expect(start).toHaveProperty("disabled", true);
    const before = loads.loads;

    await userEvent.click(ready);
    expect(client.calls.map((c) => [c.name, c.args])).toEqual([
      ["set_session_ready", { p_session: open, p_ready: true, p_revision: 3 }],
    ]);
    expect((ready as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole("combobox", { name: "Part für Name b" }) as HTMLSelectElement).disabled).toBe(
      true,
    );
    await act(async () => client.calls[0]!.fail("Die Besetzung hat sich gerade geändert."));
    expect(screen.getByRole("alert").textContent).toBe("Die Besetzung hat sich gerade geändert.");
    expect((ready as HTMLButtonElement).disabled).toBe(false);
    expect(loads.loads).toBe(before);

    await userEvent.click(ready);
    expect(screen.queryByRole("alert")).toBeNull();
    await act(async () => client.calls[1]!.resolve());
    await waitFor(() => expect(loads.loads).toBe(before + 1));
  });

  it("runs the host's part choice, shuffle and start with the session's arguments", async () => {
    const client = new FakeBackendClient();
    serve(client, {
      sessions: [sessionRow()],
      players: [player("me", "P1", { ready: true }), player("b", "P2", { ready: true })],
    });
    renderSessions(client);
    await userEvent.selectOptions(await screen.findByRole("combobox", { name: "Part für Name b" }), "P1");
    await act(async () => client.calls.at(-1)!.resolve());
    await userEvent.click(screen.getByRole("button", { name: "Parts auslosen" }));
    await act(async () => client.calls.at(-1)!.resolve());
    const start = screen.getByRole("button", { name: "Aufnahme freigeben" });
    expect(start.getAttribute("aria-describedby")).toBeNull();
    await userEvent.click(start);
    expect(client.calls.map((c) => [c.name, c.args])).toEqual([
      ["assign_session_part", { p_session: open, p_user: "b", p_part: "P1" }],
      ["shuffle_session_parts", { p_session: open }],
      ["start_session", { p_session: open }],
    ]);
  });
});

describe("stale results", () => {
  it("drops the old band's load after a band change and moves the feed to the new band", async () => {
    useAppState.setState({ sessionId: "" });
    const client = new FakeBackendClient();
    renderSessions(client);
    await waitFor(() => expect(client.reads.filter((r) => r.table === "sessions")).toHaveLength(1));
    act(() => useAppState.getState().setGroupId("g2"));
    expect(screen.getByText("Sessions werden geladen …")).toBeTruthy();
    await waitFor(() => expect(client.reads.filter((r) => r.filters.group_id === "g2")).toHaveLength(2));

    const answer = (group: string, title: string) =>
      act(async () => {
        for (const read of client.take((r) => r.filters.group_id === group))
          read.resolve(read.table === "sessions" ? [sessionRow({ title, group_id: group })] : []);
      });
    await answer("g2", "Neue Band");
    await answer(band, "Alte Band");
    expect(screen.getByText("Neue Band")).toBeTruthy();
    expect(screen.queryByText("Alte Band")).toBeNull();
    expect(client.channels.map((c) => [c.name, c.removed])).toEqual([
      [`sessions-${band}-`, true],
      ["sessions-g2-", false],
    ]);
  });

  it("lets the newest load win when an older one answers last", async () => {
    useAppState.setState({ sessionId: "" });
    const client = new FakeBackendClient();
    renderSessions(client);
    await waitFor(() => expect(client.channels).toHaveLength(1));
    const feed = client.live(`sessions-${band}-`);
    act(() => feed.status!("SUBSCRIBED"));
    await waitFor(() => expect(client.reads.filter((r) => r.table === "sessions")).toHaveLength(2));
    const [older, newer] = client
      .take(() => true)
      .reduce<[unknown[], unknown[]]>(
        (pair, read) => {
          pair[pair[0].length < 2 ? 0 : 1].push(read);
          return pair;
        },
        [[], []],
      ) as [typeof client.reads, typeof client.reads];
    await act(async () =>
      newer.forEach((r) => r.resolve(r.table === "sessions" ? [sessionRow({ title: "Neu" })] : [])),
    );
    await act(async () =>
      older.forEach((r) => r.resolve(r.table === "sessions" ? [sessionRow({ title: "Alt" })] : [])),
    );
    expect(screen.getByText("Neu")).toBeTruthy();
    expect(screen.queryByText("Alt")).toBeNull();
  });
  it("ignores a session chart that arrives after the open session changed", async () => {
    const other = "9d1c7a2e-1b3f-4c5d-9e6f-7a8b9c0d1e2f";
    const client = new FakeBackendClient();
    serve(client, {
      sessions: [sessionRow(), sessionRow({ id: other, title: "Killer Queen" })],
      players: [player("me", "P1")],
      chart: twoVoices,
    });
    const world = client.responder;
    client.responder = (table, filters) =>
      table === "session_charts" && filters.session_id === open ? undefined : world(table, filters);
    renderSessions(client);
    await screen.findByText("Bohemian Rhapsody");
    act(() => useAppState.getState().openSession(other));
    await screen.findByRole("list", { name: "Deine Zeilen · P1" });
    const late = chart([line("x1", 0, 500, { text: "Veraltet" })]);
    await act(async () =>
      client.take((r) => r.table === "session_charts")[0]!.resolve({ chart: late, source_version: 1 }),
    );
    expect(screen.queryByText("Veraltet")).toBeNull();
    expect(screen.getByText("Queen · 2 Stimmen · Chart-Version 7")).toBeTruthy();
  });
});

describe("the change feed", () => {
  it("listens to the band's sessions, players and takes and says whether live updates work", async () => {
    const client = new FakeBackendClient();
    const loads = serve(client, { sessions: [sessionRow()] });
    renderSessions(client);
    await screen.findByText("Bohemian Rhapsody");
    const feed = client.live(`sessions-${band}-${open}`);
    expect(feed.bindings.filter((b) => b.type === "postgres_changes").map((b) => b.filter)).toEqual(
      ["takes", "sessions", "session_players"].map((table) => ({
        event: "*",
        schema: "public",
        table,
        filter: `group_id=eq.${band}`,
      })),
    );
    const system = feed.bindings.find((b) => b.type === "system")!.handler as (p: object) => void;
    const status = () => screen.getByText(/Live|Verbind/).textContent;
    for (const [event, text] of [
      [() => feed.status!("SUBSCRIBED"), "Verbunden – Live-Daten werden geladen"],
      [() => system({ extension: "postgres_changes", status: "ok" }), "Live verbunden"],
      [
        () => system({ extension: "postgres_changes", status: "error" }),
        "Live gestört – Aktualisierung alle 15 Sekunden",
      ],
      [() => feed.status!("CHANNEL_ERROR"), "Verbindung wird wiederhergestellt"],
    ] as const) {
      act(event);
      expect(status()).toBe(text);
    }
    // The first load, then one each for "SUBSCRIBED" and for the feed's "ok".
    await waitFor(() => expect(loads.loads).toBe(3));
    act(() => (feed.bindings[0]!.handler as (p: object) => void)({ eventType: "INSERT" }));
    await waitFor(() => expect(loads.loads).toBe(4));
  });
  it("leaves the page as it is when a reload finds the same rows", async () => {
    const client = new FakeBackendClient();
    const world: World = { sessions: [sessionRow()] };
    const loads = serve(client, world);
    let commits = 0;
    const backend = {
      client: client.asClient(),
      connection: { url: "https://api.example.org", key: "k" },
      session: {} as Session,
      user: { id: "me" } as User,
    };
    render(
      <Profiler id="sessions" onRender={() => (commits += 1)}>
        <BackendContext.Provider value={backend}>
          <Sessions />
        </BackendContext.Provider>
      </Profiler>,
    );
    await screen.findByText("Bohemian Rhapsody");
    const feed = client.live(`sessions-${band}-${open}`);
    const change = feed.bindings[0]!.handler as (p: object) => void;
    const reload = async () => {
      const before = loads.loads;
      act(() => change({ eventType: "UPDATE" }));
      await waitFor(() => expect(loads.loads).toBe(before + 1));
      await act(async () => {});
    };
    await reload();
    const settled = commits;
    await reload();
    expect(commits).toBe(settled);
    world.sessions = [sessionRow({ title: "Under Pressure" })];
    await reload();
    expect(commits).toBeGreaterThan(settled);
    expect(screen.getByText("Under Pressure")).toBeTruthy();
  });
});

describe("the session view", () => {
  it("shows an invalid session chart's message and nothing that would use the chart", async () => {
    const client = new FakeBackendClient();
    const broken = chart([line("l1", 3000, 2000)]);
    serve(client, {
      sessions: [sessionRow({ status: "recording" })],
      players: [player("me", "P1")],
      chart: broken,
    });
    renderSessions(client);
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("Ungültiges Timing: l1"));
    expect(screen.getByText("Queen · 2 Stimmen · Chart-Version …")).toBeTruthy();
    expect(screen.getByText("0 / 0 Zeilen · Aufnahme offen · Host")).toBeTruthy();
    expect(screen.queryByText(/Deine Zeilen/)).toBeNull();
    expect(screen.queryByText(/Dein kleines Studio/)).toBeNull();
    expect(screen.queryByText(/Mix und gemeinsames/)).toBeNull();
  });

  it("shows a member's own lines and, while recording, the studio's place but no mix settings to a non-host", async () => {
    const client = new FakeBackendClient();
    serve(client, {
      sessions: [sessionRow({ status: "recording" })],
      players: [player("me", "P1"), player("b", "P2", { finished: true })],
      takes: [{ user_id: "b" }, { user_id: "b" }],
      chart: twoVoices,
    });
    renderSessions(client, "b");
    const lines = await screen.findByRole("list", { name: "Deine Zeilen · P2" });
    expect(
      within(lines)
        .getAllByRole("listitem")
        .map((li) => li.textContent),
    ).toEqual(["2.5 sIs this just fantasyDein Solo", "4.0 sCaught in a landslideGemeinsam: P1 + P2"]);
    expect(screen.getByText("2 / 2 Zeilen · Abgegeben")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Dein kleines Studio" })).toBeTruthy();
    expect(screen.getByText(/Aufnahmen funktionieren in der installierten Lyrafold-App/)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Mix starten" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Session absagen" })).toBeNull();
  });

  it("says so when the session is not the band's, and shows nothing of it", async () => {
    const client = new FakeBackendClient();
    serve(client, { sessions: [] });
    renderSessions(client);
    await waitFor(() =>
      expect(screen.getByRole("alert").textContent).toBe(
        "Diese Session ist nicht in deiner ausgewählten Gruppe verfügbar.",
      ),
    );
    expect(screen.queryByRole("list")).toBeNull();
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["Alle Sessions"]);
  });

  it("keeps the page while audio runs: neither Alle Sessions nor the list's Session öffnen change it", async () => {
    const client = new FakeBackendClient();
    serve(client, { sessions: [sessionRow()], players: [player("me", "P1")] });
    renderSessions(client);
    await userEvent.click(await screen.findByRole("button", { name: "Alle Sessions" }));
    expect(useAppState.getState().sessionId).toBe("");
    await userEvent.click(await screen.findByRole("button", { name: /^Session öffnen: / }));
    expect(useAppState.getState().sessionId).toBe(open);
    act(() => useAppState.setState({ audioBusy: true }));
    await userEvent.click(screen.getByRole("button", { name: "Alle Sessions" }));
    expect(useAppState.getState().sessionId).toBe(open);
  });
});

describe("the list face", () => {
  it("creates a session for the chosen ready song and opens it; refuses a song that is not ready", async () => {
    useAppState.setState({ sessionId: "", songId: "gone" });
    const client = new FakeBackendClient();
    serve(client, {
      songs: [{ id: "s1", title: "Don't Stop Me Now", artist: "Queen", chart_version: 4, status: "ready" }],
    });
    renderSessions(client);
    await userEvent.type(await screen.findByLabelText("Dein Anzeigename"), "  Freddie ");
    // The required choice stops a click; a song that stopped being ready can still be submitted.
    fireEvent.submit(screen.getByRole("button", { name: "Session erstellen" }).closest("form")!);
    expect(await screen.findByRole("alert")).toHaveProperty(
      "textContent",
      "Bitte einen bereiten Song wählen.",
    );
    expect(client.calls).toEqual([]);

    await userEvent.selectOptions(screen.getByLabelText("Song"), "s1");
    await userEvent.selectOptions(screen.getByLabelText("Stimmen"), "4");
    await userEvent.click(screen.getByRole("button", { name: "Session erstellen" }));
    expect(client.calls.map((c) => [c.name, c.args])).toEqual([
      ["create_session", { p_song: "s1", p_version: 4, p_count: 4, p_name: "Freddie" }],
    ]);
    await act(async () => client.calls[0]!.resolve(open));
    expect(useAppState.getState().sessionId).toBe(open);
  });

  it("opens a pasted link, refuses a bad one, and keeps the typed name for the join form", async () => {
    useAppState.setState({ sessionId: "" });
    const client = new FakeBackendClient();
    serve(client, {
      sessions: [sessionRow({ host_id: "a" })],
      players: [player("a", "P1")],
    });
    renderSessions(client, "b");
    await userEvent.type(await screen.findByLabelText("Dein Anzeigename"), "Brian");
    const link = screen.getByLabelText("Session-Link");
    await userEvent.click(link);
    await userEvent.paste(`https://api.example.org/?session=${open}`);
    await userEvent.click(screen.getByRole("button", { name: "Session öffnen" }));
    expect(screen.getByRole("alert").textContent).toBe(
      "Bitte einen gültigen Session-Link oder eine Session-ID eingeben.",
    );
    await userEvent.clear(link);
    await userEvent.paste(`https://api.example.org/#session=${open}`);
    await userEvent.click(screen.getByRole("button", { name: "Session öffnen" }));
    expect(useAppState.getState().sessionId).toBe(open);
    expect(screen.queryByRole("alert")).toBeNull();
    await screen.findByRole("button", { name: "Mitsingen" });
    expect(screen.getByLabelText("Dein Anzeigename")).toHaveProperty("value", "Brian");
  });
});

describe("a song without lyrics", () => {
  it("says so in the create form and links to the editor", async () => {
    useAppState.setState({ sessionId: "", songId: "" });
    const client = new FakeBackendClient();
    const songs = [{ id: "s1", title: "Ohne Text", artist: "Band", chart_version: 4, status: "ready" }];
    const timed = chart([line("a", 0, 1000, { text: "gesungen" }), line("b", 2000, 3000)]);
    serve(client, { songs });
    const answer = client.responder;
    client.responder = (table, filters) =>
      table === "chart_edits" ? { chart: timed } : answer(table, filters);
    renderSessions(client);
    await userEvent.selectOptions(await screen.findByLabelText("Song"), "s1");
    expect(await screen.findByText("Dieser Song hat noch keinen Liedtext.", { exact: false })).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Liedtext im Editor ergänzen" }));
    expect(useAppState.getState()).toMatchObject({ page: "editor", songId: "s1" });
  });
});
