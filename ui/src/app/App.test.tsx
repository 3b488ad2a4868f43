import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { App } from "./App";
import { startRuntimeCheck } from "./runtimeInfo";

// As main.tsx does: the check starts before the first render.
const renderRoot = () => render(<App runtimeCheck={startRuntimeCheck()} />);

function desktop(answer: () => Promise<unknown>) {
  window.__LYRAFOLD_DESKTOP__ = true;
  window.__LYRAFOLD__ = { invoke: answer, destroyWindow: async () => {} };
}

afterEach(() => {
  cleanup();
  delete window.__LYRAFOLD_DESKTOP__;
  delete window.__LYRAFOLD__;
});

const info = { platform: "linux", architecture: "x86_64", version: "0.1.0", audioEngine: "e" };

describe("App root", () => {
  it("shows the browser preview without the desktop flag", () => {
    renderRoot();
    expect(screen.getByTestId("runtime-label").textContent).toBe("Browser-Vorschau");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows the desktop label once runtime_info succeeded", async () => {
    desktop(async () => info);
    renderRoot();
    expect(screen.getByTestId("runtime-label").textContent).toBe("Browser-Vorschau");
    expect(await screen.findByText("Desktop-App")).toBeTruthy();
  });

  it("reports a failed runtime_info and stays a preview", async () => {
    desktop(async () => {
      throw "Unbekannter Befehl „runtime_info“.";
    });
    renderRoot();
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Desktop-Verbindung konnte nicht geöffnet werden.",
    );
    expect(screen.getByTestId("runtime-label").textContent).toBe("Browser-Vorschau");
  });

  it("opens the help text", () => {
    renderRoot();
    const button = screen.getByRole("button", { name: "So funktioniert Lyrafold" });
    fireEvent.click(button);
    expect(button.getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByText(/Ihr verteilt die Zeilen/)).toBeTruthy();
  });
});
