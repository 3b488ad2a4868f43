import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeLibraryClient } from "./fakeLibraryClient.test-support";
import { libraryReloadMs, useLibrary } from "./useLibrary";

const row = (id: string) => ({ id, title: id });

function mount(client: FakeLibraryClient, band: string) {
  const setError = vi.fn();
  const hook = renderHook(({ b }) => useLibrary(client.asClient(), b, setError), {
    initialProps: { b: band },
  });
  return { ...hook, setError };
}

async function flush() {
  await act(async () => {
    await Promise.resolve();
  });
}

beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("useLibrary", () => {
  it("never shows the previous band's songs when its reload ends after a band change", async () => {
    const client = new FakeLibraryClient();
    const { result, rerender } = mount(client, "a");
    await waitFor(() => expect(client.pending("a")).toBe(2));
    rerender({ b: "b" });
    await act(async () => client.answer("a", [row("old")]));
    expect(result.current.songs).toEqual([]);
    await act(async () => client.answer("b", [row("new")], [{ id: "j" }]));
    expect(result.current.songs).toEqual([row("new")]);
    expect(result.current.jobs).toEqual([{ id: "j" }]);
    expect(client.live("library-b")).toBeTruthy();
    expect(client.channels.find((c) => c.name === "library-a")?.removed).toBe(true);
  });

  it("subscribes to songs and jobs of the band and reloads on any change", async () => {
    const client = new FakeLibraryClient();
    const { result } = mount(client, "g1");
    await waitFor(() => expect(client.channels).toHaveLength(1));
    expect(
      client
        .live("library-g1")
        .bindings.filter((b) => b.type === "postgres_changes")
        .map((b) => b.filter),
    ).toEqual([
      { event: "*", schema: "public", table: "songs", filter: "group_id=eq.g1" },
      { event: "*", schema: "public", table: "jobs", filter: "group_id=eq.g1" },
    ]);
    client.answer("g1", []);
    act(() => client.emit("library-g1", "postgres_changes", { table: "jobs", eventType: "UPDATE" }));
    await waitFor(() => expect(client.pending("g1")).toBe(2));
    await act(async () => client.answer("g1", [row("s")]));
    expect(result.current.songs).toEqual([row("s")]);
  });

  it.each([
    ["SUBSCRIBED", "subscribe", "Verbunden – Live-Daten werden geladen", true],
    ["CHANNEL_ERROR", "subscribe", "Verbindung wird wiederhergestellt", false],
    ["TIMED_OUT", "subscribe", "Verbindung wird wiederhergestellt", false],
    ["error", "system", "Live-Verbindung gestört – automatische Aktualisierung alle 15 Sekunden", false],
    ["ok", "system", "Live verbunden", true],
  ])("%s (%s) sets the connection text; reloads: %s", async (status, kind, text, reloads) => {
    const client = new FakeLibraryClient();
    const { result } = mount(client, "g");
    expect(result.current.connection).toBe("Verbinde …");
    await waitFor(() => expect(client.channels).toHaveLength(1));
    client.answer("g", []);
    act(() => {
      if (kind === "subscribe") client.live("library-g").status?.(status);
      else client.emit("library-g", "system", { extension: "postgres_changes", status });
    });
    expect(result.current.connection).toBe(text);
    await flush();
    expect(client.pending("g")).toBe(reloads ? 2 : 0);
  });

  it("ignores system events of other extensions", async () => {
    const client = new FakeLibraryClient();
    const { result } = mount(client, "g");
    await waitFor(() => expect(client.channels).toHaveLength(1));
    act(() => client.emit("library-g", "system", { extension: "broadcast", status: "error" }));
    expect(result.current.connection).toBe("Verbinde …");
  });

  it("reloads every 15 s; a failing periodic reload only changes the connection text", async () => {
    const client = new FakeLibraryClient();
    const { result, setError } = mount(client, "g");
    await waitFor(() => expect(client.pending("g")).toBe(2));
    await act(async () => client.failReads("g", "Datenbank weg"));
    expect(setError).toHaveBeenCalledWith("Datenbank weg");
    setError.mockClear();
    await act(async () => vi.advanceTimersByTime(libraryReloadMs));
    expect(client.pending("g")).toBe(2);
    await act(async () => client.failReads("g", "Netz weg"));
    expect(result.current.connection).toBe("Offline – erneuter Versuch folgt");
    expect(setError).not.toHaveBeenCalled();
  });

  it("stops the timer and removes the channel when it closes; late events change nothing", async () => {
    const client = new FakeLibraryClient();
    const { unmount } = mount(client, "g");
    await waitFor(() => expect(client.channels).toHaveLength(1));
    const channel = client.live("library-g");
    client.answer("g", []);
    unmount();
    expect(channel.removed).toBe(true);
    channel.status?.("SUBSCRIBED");
    await act(async () => vi.advanceTimersByTime(3 * libraryReloadMs));
    expect(client.pending("g")).toBe(0);
  });
});
