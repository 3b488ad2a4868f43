import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { closeRequestedEvent, type NativeArgs } from "../lib/native";
import { answerQuestion } from "../testing/answerQuestion";
import { fakeServer, json, sessionFor, type FakeServer } from "../testing/fakeServer";
import { App } from "./App";
import { initialAppFields, useAppState } from "./appState";
import { defaultServerOrigin } from "./defaultServer";
import { RecoveryBoundary } from "./RecoveryBoundary";
import { startRuntimeCheck } from "./runtimeInfo";
import { storedServerKey } from "./storedServer";
import { startUnreachableError } from "./useServerConnection";

const key = "sb_publishable_test";
const origin = defaultServerOrigin;
const configRoute = { [`GET ${origin}/app-config.json`]: () => json({ url: origin, key }) };

// As main.tsx does: the check starts before the first render.
const renderRoot = () => render(<App runtimeCheck={startRuntimeCheck()} />);
let invoke: Mock<(name: string, args?: NativeArgs) => Promise<unknown>>;
let destroyWindow: Mock<() => Promise<void>>;

function desktop(answer: (name: string) => Promise<unknown>) {
  invoke = vi.fn(answer);
  destroyWindow = vi.fn(async () => {});
  window.__LYRAFOLD_DESKTOP__ = true;
  window.__LYRAFOLD__ = { invoke, destroyWindow };
}

function requestClose(): boolean {
  const event = new Event(closeRequestedEvent, { cancelable: true });
  act(() => {
    window.dispatchEvent(event);
  });
  return !event.defaultPrevented;
}

beforeEach(() => useAppState.setState({ ...initialAppFields }));
afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.unstubAllGlobals();
  delete window.__LYRAFOLD_DESKTOP__;
  delete window.__LYRAFOLD__;
});

const info = { platform: "linux", architecture: "x86_64", version: "0.1.0", audioEngine: "e" };

describe("state label", () => {
  beforeEach(() => fakeServer(configRoute));

  it("reads Browser-Vorschau without the desktop flag", async () => {
    renderRoot();
    expect(screen.getByTestId("runtime-label").textContent).toBe("Browser-Vorschau");
    await screen.findByRole("button", { name: "Anmelden" });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("switches to Desktop-App once runtime_info succeeded", async () => {
    desktop(async () => info);
    renderRoot();
    expect(await screen.findByText("Desktop-App")).toBeTruthy();
    expect(invoke).toHaveBeenCalledWith("runtime_info", {});
  });

  it("reports a failed runtime_info and stays a preview", async () => {
    desktop(async () => {
      throw "Unbekannter Befehl.";
    });
    renderRoot();
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Desktop-Verbindung konnte nicht geöffnet werden.",
    );
    expect(screen.getByTestId("runtime-label").textContent).toBe("Browser-Vorschau");
  });
});

describe("server connection at start", () => {
  it("fetches the default configuration, stores it as auto and shows the sign-in panel", async () => {
    fakeServer(configRoute);
    renderRoot();
    expect(screen.getByText("Lyrafold wird verbunden …")).toBeTruthy();
    await screen.findByRole("button", { name: "Anmelden" });
    expect(JSON.parse(localStorage.getItem(storedServerKey) ?? "")).toEqual({
      url: origin,
      key,
      source: "auto",
    });
  });

  it("uses a record entered by hand without asking the default server", async () => {
    const server = fakeServer(configRoute);
    localStorage.setItem(storedServerKey, JSON.stringify({ url: "https://band.example.org", key }));
    renderRoot();
    await screen.findByRole("button", { name: "Anmelden" });
    expect(server.requests.some((request) => request.url.endsWith("/app-config.json"))).toBe(false);
  });

  it.each([
    ["an auto record", { url: "https://old.example.org", key, source: "auto" }],
    [
      "a record with a service key",
      { url: "https://band.example.org", key: "a.eyJyb2xlIjoic2VydmljZV9yb2xlIn0.c" },
    ],
  ])("ignores %s, fetches the default and rewrites the record", async (_name, record) => {
    const server = fakeServer(configRoute);
    localStorage.setItem(storedServerKey, JSON.stringify(record));
    renderRoot();
    await screen.findByRole("button", { name: "Anmelden" });
    expect(server.requests.filter((request) => request.url.endsWith("/app-config.json"))).toHaveLength(1);
    expect(JSON.parse(localStorage.getItem(storedServerKey) ?? "")).toEqual({
      url: origin,
      key,
      source: "auto",
    });
  });

  it("without a server shows the fixed text, then the precise reason of a retry, and offers the setup", async () => {
    const server = fakeServer({});
    renderRoot();
    expect((await screen.findByRole("alert")).textContent).toBe(startUnreachableError);
    server.routes.set(`GET ${origin}/app-config.json`, () => json({ url: `${origin}/`, key }));
    fireEvent.click(screen.getByRole("button", { name: "Erneut verbinden" }));
    await waitFor(() =>
      expect(screen.getByRole("alert").textContent).toBe("Die Serverantwort ist ungültig."),
    );
    server.routes.set(`GET ${origin}/app-config.json`, () => json({ url: origin, key }));
    fireEvent.click(screen.getByRole("button", { name: "Erneut verbinden" }));
    await screen.findByRole("button", { name: "Anmelden" });
  });

  it("shows the setup screen from the entry screen without a server", async () => {
    fakeServer({});
    renderRoot();
    await screen.findByRole("alert");
    fireEvent.click(screen.getByRole("button", { name: "Server einrichten" }));
    expect(screen.getByRole("heading", { name: "Die Bühne vorbereiten." })).toBeTruthy();
    expect(screen.getByText("Noch nicht eingerichtet")).toBeTruthy();
    expect((screen.getByLabelText("Serveradresse") as HTMLInputElement).value).toBe(origin);
  });
});

describe("setup screen", () => {
  let server: FakeServer;
  let health: () => Response | Promise<Response>;
  beforeEach(() => {
    health = () => json({ status: "ok" });
    server = fakeServer({ ...configRoute, "GET https://band.example.org/auth/v1/health": () => health() });
    useAppState.setState({ page: "setup" });
  });

  const fill = (address: string, secret: string) => {
    fireEvent.change(screen.getByLabelText("Serveradresse"), { target: { value: address } });
    fireEvent.change(screen.getByLabelText("Öffentlicher App-Schlüssel"), { target: { value: secret } });
    fireEvent.submit(screen.getByRole("button", { name: "Verbinden" }));
  };

  it("connects by hand after the health check, stores the record without source and goes to the library", async () => {
    renderRoot();
    await screen.findByText("Server eingerichtet");
    let answer!: (response: Response) => void;
    health = () => new Promise((resolve) => (answer = resolve));
    fill("https://band.example.org/", key);
    const pending = await screen.findByRole("button", { name: "Prüfe Verbindung …" });
    expect((pending as HTMLButtonElement).disabled).toBe(true);
    expect(
      (screen.getByRole("button", { name: "Mit Lyrafold verbinden" }) as HTMLButtonElement).disabled,
    ).toBe(true);
    answer(json({}));
    expect((await screen.findByRole("status")).textContent).toBe(
      "Server verbunden. Du kannst dich jetzt anmelden.",
    );
    expect(JSON.parse(localStorage.getItem(storedServerKey) ?? "")).toEqual({
      url: "https://band.example.org",
      key,
    });
    expect(useAppState.getState().page).toBe("library");
    const check = server.requests.find((request) => request.url.endsWith("/auth/v1/health"));
    expect(check?.headers.get("apikey")).toBe(key);
  });

  it.each([
    [
      "an unreachable server",
      "https://band.example.org",
      key,
      () => json({}, 503),
      "Server nicht erreichbar. Adresse und Schlüssel prüfen.",
    ],
    [
      "a plain http address",
      "http://band.example.org",
      key,
      null,
      "Supabase benötigt eine HTTPS-Adresse (lokal auch HTTP).",
    ],
    [
      "a service key",
      "https://band.example.org",
      "sb_secret_x",
      null,
      "Nur einen öffentlichen Publishable- oder Anon-Key verwenden. Service-Keys gehören ausschließlich auf den Server.",
    ],
  ])("refuses %s and keeps the old connection", async (_name, address, secret, answer, message) => {
    if (answer) health = answer;
    renderRoot();
    await screen.findByText("Server eingerichtet");
    const before = localStorage.getItem(storedServerKey);
    fill(address, secret);
    expect((await screen.findByRole("alert")).textContent).toBe(message);
    expect(localStorage.getItem(storedServerKey)).toBe(before);
    expect(useAppState.getState().page).toBe("setup");
  });
});

describe("late default answers", () => {
  it.each([
    ["the start fetch succeeds", false, () => json({ url: origin, key })],
    ["the button's fetch fails", true, () => json({}, 503)],
  ])("are dropped after a server was connected by hand: %s", async (_name, pressButton, answer) => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    fakeServer({
      [`GET ${origin}/app-config.json`]: async () => {
        await held;
        return answer();
      },
      "GET https://band.example.org/auth/v1/health": () => json({ status: "ok" }),
    });
    useAppState.setState({ page: "setup" });
    renderRoot();
    if (pressButton) fireEvent.click(screen.getByRole("button", { name: "Verbinde …" }));
    fireEvent.change(screen.getByLabelText("Serveradresse"), {
      target: { value: "https://band.example.org" },
    });
    fireEvent.change(screen.getByLabelText("Öffentlicher App-Schlüssel"), { target: { value: key } });
    fireEvent.submit(screen.getByRole("button", { name: "Verbinden" }));
    await screen.findByText("Server verbunden. Du kannst dich jetzt anmelden.");
    await act(async () => {
      release();
      await held;
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(JSON.parse(localStorage.getItem(storedServerKey) ?? "")).toEqual({
      url: "https://band.example.org",
      key,
    });
    expect(screen.getByRole("button", { name: "Anmelden" })).toBeTruthy();
    act(() => useAppState.getState().setPage("setup"));
    expect(screen.getByText("Server eingerichtet")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("help dialog", () => {
  beforeEach(() => fakeServer(configRoute));

  it("is a labelled modal; Escape and the close buttons return the focus to the help button", async () => {
    renderRoot();
    const help = screen.getByRole("button", { name: "So funktioniert Lyrafold" });
    for (const close of [
      () => fireEvent.keyDown(document, { key: "Escape" }),
      () => fireEvent.click(screen.getByRole("button", { name: "Anleitung schließen" })),
      () => fireEvent.click(screen.getByRole("button", { name: "Los geht’s" })),
    ]) {
      // A click does not focus the button in every web view; the focus still returns to it.
      (document.activeElement as HTMLElement | null)?.blur();
      fireEvent.click(help);
      const dialog = screen.getByRole("dialog", { name: "Euer erster gemeinsamer Song" });
      expect(dialog.getAttribute("aria-modal")).toBe("true");
      expect(dialog.contains(document.activeElement)).toBe(true);
      expect(within(dialog).getAllByRole("listitem")).toHaveLength(5);
      close();
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(document.activeElement).toBe(help);
    }
  });
});

describe("close guard", () => {
  beforeEach(() => {
    fakeServer(configRoute);
    desktop(async () => info);
  });

  it("closes at once when nothing is open", async () => {
    renderRoot();
    await screen.findByText("Desktop-App");
    expect(requestClose()).toBe(true);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    ["audio runs", { audioBusy: true }],
    ["a song uploads", { songUploading: true }],
    ["chart changes are unsaved", { editorDirty: true }],
  ])("asks while %s; Zurück zur App has the focus and keeps the window", async (_name, fields) => {
    renderRoot();
    await screen.findByText("Desktop-App");
    act(() => useAppState.setState(fields));
    expect(requestClose()).toBe(false);
    const dialog = screen.getByRole("dialog", { name: "Ungespeicherte Änderungen" });
    const stay = within(dialog).getByRole("button", { name: "Zurück zur App" });
    expect(document.activeElement).toBe(stay);
    fireEvent.click(stay);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(destroyWindow).not.toHaveBeenCalled();
  });

  it("destroys the window on request, and reports when that fails", async () => {
    renderRoot();
    await screen.findByText("Desktop-App");
    act(() => useAppState.setState({ editorDirty: true }));
    requestClose();
    fireEvent.click(screen.getByRole("button", { name: "Vorgang beenden und schließen" }));
    expect(destroyWindow).toHaveBeenCalledTimes(1);
    destroyWindow.mockRejectedValueOnce(new Error("kaputt"));
    requestClose();
    fireEvent.click(screen.getByRole("button", { name: "Vorgang beenden und schließen" }));
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Fenster konnte nicht geschlossen werden. Dein Entwurf ist weiterhin vorhanden.",
    );
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("listens only in the desktop app", async () => {
    delete window.__LYRAFOLD_DESKTOP__;
    renderRoot();
    act(() => useAppState.setState({ audioBusy: true }));
    expect(requestClose()).toBe(true);
  });
});

describe("recovery boundary", () => {
  function Broken(): never {
    throw new Error("render failed");
  }

  it("replaces the interface, stops audio once in the desktop app and offers a reload", () => {
    desktop(async () => null);
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(
      <RecoveryBoundary>
        <Broken />
      </RecoveryBoundary>,
    );
    expect(screen.getByRole("heading", { name: "Die Ansicht konnte nicht geöffnet werden." })).toBeTruthy();
    expect(screen.getByRole("button", { name: "App neu laden" })).toBeTruthy();
    expect(invoke.mock.calls).toEqual([["audio_stop", {}]]);
  });
});

describe("signed in", () => {
  let server: FakeServer;
  beforeEach(() => {
    server = fakeServer({
      ...configRoute,
      [`POST ${origin}/auth/v1/token`]: async (request) => {
        const body = (await request.json()) as { email: string; password: string };
        if (body.password !== "richtig-geheim") {
          return json({ code: "invalid_credentials", msg: "Invalid login credentials" }, 400, {
            "X-Supabase-Api-Version": "2024-01-01",
          });
        }
        return json(sessionFor(body.email === "a@x.de" ? "user-a" : "user-b", body.email));
      },
      [`POST ${origin}/auth/v1/logout`]: () => new Response(null, { status: 204 }),
      [`GET ${origin}/rest/v1/groups`]: () => json([]),
    });
  });

  async function signIn(email: string, password = "richtig-geheim") {
    fireEvent.change(await screen.findByLabelText("E-Mail"), { target: { value: email } });
    fireEvent.change(screen.getByLabelText("Passwort"), { target: { value: password } });
    fireEvent.submit(screen.getByRole("button", { name: "Anmelden" }));
  }

  it("shows the library with the empty band state, the e-mail and sign-out", async () => {
    renderRoot();
    await signIn("a@x.de");
    expect(await screen.findByText("Zusammen klingt’s besser.")).toBeTruthy();
    expect(screen.getByText("a@x.de")).toBeTruthy();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Was singt ihr heute?");
    expect(
      (screen.getByText("Gruppe erstellen oder beitreten").closest("details") as HTMLDetailsElement).open,
    ).toBe(true);
    const load = server.requests.find((request) => request.url.includes("/rest/v1/groups"));
    expect(new URL(load?.url ?? "").searchParams.get("order")).toBe("created_at.asc");
  });

  it("a wrong password shows its sentence and keeps the form", async () => {
    renderRoot();
    await signIn("a@x.de", "falsch");
    expect((await screen.findByRole("alert")).textContent).toBe(
      "E-Mail oder Passwort stimmen nicht. Bitte prüfe beide Angaben.",
    );
    expect((screen.getByLabelText("E-Mail") as HTMLInputElement).value).toBe("a@x.de");
  });

  it("opens a lazy screen under its loading line", async () => {
    renderRoot();
    await signIn("a@x.de");
    await screen.findByText("Zusammen klingt’s besser.");
    fireEvent.click(screen.getByRole("button", { name: "Sessions" }));
    expect(screen.getByRole("status").textContent).toBe("Sessions werden geladen …");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Die Bühne gehört euch.");
    expect(await screen.findByText("Erst die Band, dann die Bühne.")).toBeTruthy();
  });

  it("sign-out is refused while audio runs and asks first with a dirty editor", async () => {
    renderRoot();
    await signIn("a@x.de");
    const signOut = await screen.findByRole("button", { name: "Abmelden" });
    act(() => useAppState.setState({ editorDirty: true }));
    fireEvent.click(signOut);
    await answerQuestion("Ungespeicherte Chart-Änderungen verwerfen und abmelden?", "Abbrechen");
    await waitFor(() => expect((signOut as HTMLButtonElement).disabled).toBe(false));
    act(() => useAppState.setState({ editorDirty: false, audioBusy: true }));
    fireEvent.click(signOut);
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Bitte zuerst die Aufnahme oder den Upload beenden.",
    );
    expect(screen.getByText("Audio oder Upload läuft. Zum Wechseln bitte zuerst beenden.")).toBeTruthy();
    expect(server.requests.some((request) => request.url.includes("/logout"))).toBe(false);
    act(() => useAppState.setState({ audioBusy: false }));
    fireEvent.click(signOut);
    expect(await screen.findByRole("button", { name: "Anmelden" })).toBeTruthy();
    expect(screen.getByText("Dein Platz ist noch frei.")).toBeTruthy();
  });

  it("the same user returns to their page and draft; another user starts clean", async () => {
    const draft = { userId: "user-a", songId: "s1", version: 2, chart: {} };
    renderRoot();
    await signIn("a@x.de");
    await screen.findByText("Zusammen klingt’s besser.");
    fireEvent.click(screen.getByRole("button", { name: "Abmelden" }));
    await screen.findByRole("button", { name: "Anmelden" });
    // As if the session had been lost while the editor held an unsaved draft.
    act(() => useAppState.setState({ page: "editor", songId: "s1", editorDirty: true, editorDraft: draft }));
    await signIn("a@x.de");
    expect(await screen.findByRole("button", { name: "Zur Setlist" })).toBeTruthy();
    expect(useAppState.getState().editorDraft).toBe(draft);
    fireEvent.click(screen.getByRole("button", { name: "Abmelden" }));
    await answerQuestion("Ungespeicherte Chart-Änderungen verwerfen und abmelden?", "Ja");
    await screen.findByRole("button", { name: "Anmelden" });
    act(() => useAppState.setState({ page: "editor", songId: "s1", editorDirty: true, editorDraft: draft }));
    await signIn("b@x.de");
    await screen.findByText("Zusammen klingt’s besser.");
    expect(useAppState.getState()).toMatchObject({
      page: "library",
      songId: "",
      editorDirty: false,
      editorDraft: null,
    });
  });
});
