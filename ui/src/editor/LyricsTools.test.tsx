// Paste, import (chosen and dropped) and the offset proposal in the editor, each one undoable edit.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialAppFields, useAppState } from "../app/appState";
import { chart, line } from "../charts/chartFixture";
import type { Chart } from "../charts/chartTypes";
import { EditorScreen } from "./EditorScreen";
import { FakeEditorClient } from "./fakeEditorClient.test-support";

vi.mock("wavesurfer.js", async () => (await import("./fakeWaveSurfer.test-support")).waveSurferModule);
vi.mock(
  "wavesurfer.js/plugins/regions",
  async () => (await import("./fakeWaveSurfer.test-support")).regionsModule,
);

// Voice from 1.0 to 2.0 s and from 3.0 to 4.0 s; two detected lines there.
const f0Hz = Array.from({ length: 1000 }, (_, i) =>
  (i >= 100 && i < 200) || (i >= 300 && i < 400) ? 220 : 0,
);
const stored = chart([line("a", 1000, 2000), line("b", 3000, 4000)], { referencePitch: { hopMs: 10, f0Hz } });

let client: FakeEditorClient;
beforeEach(() => {
  useAppState.setState({ ...initialAppFields, page: "editor", songId: "song-1" });
  client = new FakeEditorClient();
  client.store("charts", client.song.chart_path!, stored);
});
afterEach(cleanup);

const working = () => useAppState.getState().editorDraft?.chart as Chart;

async function openEditor() {
  render(<EditorScreen client={client.asClient()} userId="user-1" songId="song-1" />);
  await screen.findByRole("heading", { name: "Zeile 1 bearbeiten" });
}

describe("lyrics in the editor", () => {
  it("pastes lyrics onto the detected lines with a summary; undo brings the old chart back", async () => {
    await openEditor();
    await userEvent.click(screen.getByRole("button", { name: "Liedtext einfügen" }));
    const dialog = screen.getByRole("dialog", { name: "Liedtext einfügen" });
    fireEvent.change(screen.getByLabelText("Liedtext"), {
      target: { value: "Hallo schöne Welt\n\nwir singen" },
    });
    await userEvent.click(screen.getByRole("button", { name: "Einfügen" }));
    await waitFor(() => expect(dialog.isConnected).toBe(false));
    expect(screen.getByText("2 Zeilen eingefügt, 0 Zeilen neu angelegt.")).toBeTruthy();
    expect(working().lines.map((l) => [l.id, l.text])).toEqual([
      ["a", "Hallo schöne Welt"],
      ["b", "wir singen"],
    ]);
    await userEvent.click(screen.getByRole("button", { name: "Rückgängig" }));
    expect(useAppState.getState().editorDirty).toBe(false);
  });

  it("imports a dropped LRC that lies early, proposes the shift and applies it", async () => {
    await openEditor();
    const file = new File(["[00:00.50]Eins\n[00:01.50]\n[00:02.50]Zwei\n[00:03.50]\n"], "lied.lrc");
    fireEvent.drop(document.querySelector(".editor")!, { dataTransfer: { files: [file] } });
    expect(await screen.findByText("„lied.lrc“ importiert: 2 Zeilen.")).toBeTruthy();
    expect(screen.getByText("Der Liedtext liegt vermutlich 0,50 s zu früh. Verschieben?")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Verschieben" }));
    expect(working().lines.map((l) => [l.startMs, l.endMs, l.text])).toEqual([
      [1000, 2000, "Eins"],
      [3000, 4000, "Zwei"],
    ]);
  });

  it("shows a refused file's German message and keeps the chart", async () => {
    await openEditor();
    const input = screen.getByLabelText("Liedtext-Datei (LRC oder UltraStar)");
    await userEvent.upload(input, new File(["#BPM:100\n: 0 2 0 a\n: x 2 0 b\n"], "kaputt.txt"));
    expect(
      await screen.findByText("Zeile 3: Die Note braucht Start, Länge und Tonhöhe als ganze Zahlen."),
    ).toBeTruthy();
    expect(useAppState.getState().editorDirty).toBe(false);
  });
});
