// The library screen as a whole: what it says while the bands and songs load, fail or are empty,
// and the invite link's life across band changes.
import type { Session, User } from "@supabase/supabase-js";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { initialAppFields, useAppState } from "../app/appState";
import { BackendContext } from "../app/BackendContext";
import type { Read } from "../testing/fakeBackendClient.test-support";
import { FakeLibraryClient } from "./fakeLibraryClient.test-support";
import { LibraryScreen } from "./LibraryScreen";

const user = { id: "me", email: "me@example.org" } as User;
const bands = [
  { id: "a", name: "Band A", owner_id: "me" },
  { id: "b", name: "Band B", owner_id: "me" },
];
let client: FakeLibraryClient;

function renderLibrary() {
  const backend = {
    client: client.asClient(),
    connection: { url: "https://band.example.org", key: "k" },
    session: { user } as Session,
    user,
  };
  render(
    <BackendContext.Provider value={backend}>
      <LibraryScreen />
    </BackendContext.Provider>,
  );
}

async function settleBands(settle: (read: Read) => void) {
  await waitFor(() => expect(client.reads.some((r) => r.table === "groups")).toBe(true));
  await act(async () => {
    for (const read of client.take((r) => r.table === "groups")) settle(read);
  });
}
const answerBands = () => settleBands((read) => read.resolve(bands));

beforeEach(() => {
  useAppState.setState({ ...initialAppFields });
  client = new FakeLibraryClient();
});
afterEach(cleanup);

describe("LibraryScreen", () => {
  it("a failed first band load offers a retry instead of loading for ever", async () => {
    renderLibrary();
    expect(screen.getByText("Deine Bands werden geladen …")).toBeTruthy();
    await settleBands((read) => read.fail("Keine Verbindung."));
    expect(screen.getByRole("alert").textContent).toBe("Keine Verbindung.");
    expect(screen.queryByText("Deine Bands werden geladen …")).toBeNull();
    expect(screen.getByText("Deine Bands konnten nicht geladen werden.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Erneut versuchen" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("Deine Bands werden geladen …")).toBeTruthy();
    await answerBands();
    await waitFor(() => expect(useAppState.getState().groupId).toBe("a"));
  });

  it("tells loading, failed and empty songs apart, across a band change", async () => {
    renderLibrary();
    await answerBands();
    await screen.findByText("Die Songs werden geladen …");
    expect(screen.queryByText("Der erste Song gehört euch.")).toBeNull();
    await waitFor(() => expect(client.pending("a")).toBe(2));
    await act(async () => client.failReads("a", "Datenbank weg"));
    expect(screen.getByText("Die Songs konnten nicht geladen werden.")).toBeTruthy();
    expect(screen.queryByText("Der erste Song gehört euch.")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Erneut versuchen" }));
    await screen.findByText("Die Songs werden geladen …");
    await waitFor(() => expect(client.pending("a")).toBe(2));
    await act(async () => client.answer("a", []));
    expect(screen.getByText("Der erste Song gehört euch.")).toBeTruthy();
    act(() => useAppState.getState().setGroupId("b"));
    await answerBands();
    expect(screen.getByText("Die Songs werden geladen …")).toBeTruthy();
    expect(screen.queryByText("Der erste Song gehört euch.")).toBeNull();
  });

  it("drops the invite link on a band change: A → B → A shows none", async () => {
    client.responder = (table) => (table === "groups" ? bands : []);
    renderLibrary();
    fireEvent.click(await screen.findByRole("button", { name: "Freunde einladen" }));
    await waitFor(() => expect(client.calls).toHaveLength(1));
    await act(async () => client.calls[0]!.resolve("0b5c1a9e-1111-4222-8333-944455556666"));
    const label = "Einladungslink – 7 Tage gültig, ersetzt den vorherigen";
    expect(screen.getByLabelText(label)).toBeTruthy();
    act(() => useAppState.getState().setGroupId("b"));
    act(() => useAppState.getState().setGroupId("a"));
    await screen.findByText("Der erste Song gehört euch.");
    expect(screen.queryByLabelText(label)).toBeNull();
  });
});
