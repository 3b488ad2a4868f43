import type { Session, User } from "@supabase/supabase-js";
import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { initialAppFields, useAppState } from "../app/appState";
import { BackendContext } from "../app/BackendContext";
import { FakeMixClient } from "../sessions/reveal/fakeMixWorld.test-support";
import type { MixRow } from "../sessions/reveal/mixTypes";
import MixLibrary from "./MixLibrary";

const mix = (id: string, fields: Partial<MixRow>): MixRow => ({
  id,
  session_id: `session-${id}`,
  group_id: "g1",
  created_at: "2026-03-01T20:00:00Z",
  title: `Song ${id}`,
  artist: "Queen",
  duration_ms: 61_000,
  wav_path: "",
  mp3_path: "",
  credits: {},
  ...fields,
});

function renderLibrary(client: FakeMixClient) {
  const backend = {
    client: client.asClient(),
    connection: { url: "https://api.example.org", key: "k" },
    session: {} as Session,
    user: { id: "me" } as User,
  };
  return render(
    <BackendContext.Provider value={backend}>
      <MixLibrary />
    </BackendContext.Provider>,
  );
}

beforeEach(() => useAppState.setState({ ...initialAppFields, page: "mixes", groupId: "g1" }));
afterEach(cleanup);

describe("the mix library", () => {
  it("lists the band's mixes in the order read, with date and length, and opens a mix's session", async () => {
    const client = new FakeMixClient();
    client.mixes = [
      mix("b", { created_at: "2026-11-24T12:00:00Z", duration_ms: 600_000 }),
      mix("a", { created_at: "2026-03-02T12:00:00Z", duration_ms: 59_999 }),
      mix("other", { group_id: "g2" }),
    ];
    renderLibrary(client);
    const list = await screen.findByRole("list", { name: "Eure Mixe" });
    expect(
      within(list)
        .getAllByRole("listitem")
        .map((li) => li.textContent),
    ).toEqual([
      "Song bQueen · 24.11.2026 · 10:00Anhören & herunterladen",
      "Song aQueen · 2.3.2026 · 0:59Anhören & herunterladen",
    ]);
    await userEvent.click(screen.getByRole("button", { name: "Anhören & herunterladen: Song a" }));
    expect(useAppState.getState()).toMatchObject({ page: "sessions", sessionId: "session-a" });
  });

  it("follows the band's channel and keeps an error until the band changes", async () => {
    const client = new FakeMixClient();
    client.failMixRead = "Keine Verbindung zur Datenbank.";
    renderLibrary(client);
    expect((await screen.findByRole("alert")).textContent).toBe("Keine Verbindung zur Datenbank.");
    const channel = await waitFor(() => client.live("mix-library-g1"));
    expect(channel.bindings.map((b) => b.filter)).toEqual([
      { event: "*", schema: "public", table: "mixes", filter: "group_id=eq.g1" },
    ]);
    client.failMixRead = "";
    client.mixes = [mix("a", {})];
    act(() => (channel.bindings[0]!.handler as () => void)());
    expect(await screen.findByText("Song a")).toBeTruthy();
    expect(screen.getByRole("alert")).toBeTruthy();

    act(() => useAppState.getState().setGroupId("g2"));
    expect(await screen.findByRole("heading", { name: "Euer erster Mix wartet auf euch." })).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(channel.removed).toBe(true);
    await userEvent.click(screen.getByRole("button", { name: "Zu den Sessions" }));
    expect(useAppState.getState().page).toBe("sessions");
  });

  it("without a band sends the member to the library to choose one", async () => {
    useAppState.setState({ groupId: "" });
    const client = new FakeMixClient();
    renderLibrary(client);
    expect(screen.getByText("Wähle zuerst eine Band in der Songbibliothek.")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Band wählen" }));
    expect(useAppState.getState().page).toBe("library");
    expect(client.mixReads).toBe(0);
  });
});
