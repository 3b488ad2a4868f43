// The editor's flows that live in its components, against a stand-in backend and waveform.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialAppFields, useAppState } from "../app/appState";
import { chart, spokenLine } from "../charts/chartFixture";
import type { Chart } from "../charts/chartTypes";
import { answerQuestion } from "../testing/answerQuestion";
import { ConfirmDialog } from "../ui/ConfirmDialog";
import { EditorScreen } from "./EditorScreen";
import { FakeEditorClient } from "./fakeEditorClient.test-support";
import { currentRegion, dragRegion, drawnRegions, scrolls } from "./fakeWaveSurfer.test-support";

vi.mock("wavesurfer.js", async () => (await import("./fakeWaveSurfer.test-support")).waveSurferModule);
vi.mock(
  "wavesurfer.js/plugins/regions",
  async () => (await import("./fakeWaveSurfer.test-support")).regionsModule,
);

const stored = chart([
  spokenLine("a", 1000, 2000, "eins zwei"),
  spokenLine("b", 3000, 4000, "drei vier fünf"),
]);

let client: FakeEditorClient;

beforeEach(() => {
  useAppState.setState({ ...initialAppFields, page: "editor", songId: "song-1" });
  client = new FakeEditorClient();
  client.store("charts", client.song.chart_path!, stored);
  client.store("stems", "band/song-1/waveform.json", { duration: 10, peaks: [[0, 0.5, -0.5]] });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function openEditor() {
  render(
    <>
      <EditorScreen client={client.asClient()} userId="user-1" songId="song-1" />
      <ConfirmDialog />
    </>,
  );
  await screen.findByRole("heading", { name: "Zeile 1 bearbeiten" });
  await screen.findByRole("group", { name: "Wellenform mit verschiebbaren Zeilengrenzen" });
  await waitFor(() => currentRegion());
}

const selectLine = (text: string) =>
  userEvent.click(
    within(screen.getByRole("list", { name: "Songzeilen" })).getByRole("button", { name: new RegExp(text) }),
  );
const workingChart = () => useAppState.getState().editorDraft?.chart as Chart;
// Whether the document would ask before it unloads.
function unloadRefused(): boolean {
  const event = new Event("beforeunload", { cancelable: true });
  window.dispatchEvent(event);
  return event.defaultPrevented;
}
const status = () => screen.getAllByRole("status").map((node) => node.textContent);

describe("chart editor screen", () => {
  it("retimes the selected line when its region is dragged, words following", async () => {
    await openEditor();
    expect(currentRegion()).toMatchObject({
      start: 1,
      end: 2,
      drag: true,
      resize: true,
      minLength: 0.01,
      content: "P1",
    });
    act(() => dragRegion(1.5004, 2.4996));
    await waitFor(() => expect(workingChart().lines[0]).toMatchObject({ startMs: 1500, endMs: 2500 }));
    expect(workingChart().lines[0]!.words.map((w) => [w.startMs, w.endMs])).toEqual([
      [1500, 2000],
      [2000, 2500],
    ]);
    expect(useAppState.getState().editorDirty).toBe(true);
    expect(status()).toContain("Ungespeicherte Änderungen");
    // The region is drawn again for the retimed line.
    await waitFor(() => expect(currentRegion()).toMatchObject({ start: 1.5, end: 2.5 }));
  });

  it("ends a line dropped past the song's end with the song", async () => {
    await openEditor();
    await selectLine("drei vier");
    act(() => dragRegion(9.5, 10.8));
    await waitFor(() => expect(workingChart().lines[1]).toMatchObject({ startMs: 9500, endMs: 10_000 }));
  });

  it("disables merging on the last line only", async () => {
    await openEditor();
    const merge = () => screen.getByRole("button", { name: "Mit nächster verbinden" });
    expect((merge() as HTMLButtonElement).disabled).toBe(false);
    await selectLine("drei vier");
    expect((merge() as HTMLButtonElement).disabled).toBe(true);
  });

  it("refuses a text that does not fit the line and keeps the old one", async () => {
    client.store("charts", client.song.chart_path!, chart([spokenLine("a", 1000, 1003, "ab cd")]));
    await openEditor();
    const text = screen.getByLabelText<HTMLTextAreaElement>("Zeilentext");
    await userEvent.type(text, " ef");
    expect(text.value).toBe("ab cd ef");
    // The blank still fits; a fourth word does not.
    await userEvent.type(text, " gh");
    expect(screen.getByRole("alert").textContent).toContain("Die Zeile ist zu kurz für diesen Text.");
    expect(text.value).toBe("ab cd ef ");
    expect(workingChart().lines[0]!.text).toBe("ab cd ef ");
  });

  it("shows the validation message for an empty start and the old start again", async () => {
    await openEditor();
    const start = screen.getByLabelText<HTMLInputElement>("Start (ms)");
    await userEvent.clear(start);
    await userEvent.tab();
    expect(screen.getByRole("alert").textContent).toMatch(/^Ungültiges Chart: /);
    expect(start.value).toBe("1000");
    expect(useAppState.getState().editorDirty).toBe(false);
  });

  it("tabbing through number fields changes nothing; an edit guards unloading; an undo back is clean", async () => {
    await openEditor();
    await userEvent.click(screen.getByLabelText("Start (ms)"));
    await userEvent.tab();
    await userEvent.tab();
    expect(useAppState.getState().editorDirty).toBe(false);
    expect((screen.getByRole("button", { name: "Rückgängig" }) as HTMLButtonElement).disabled).toBe(true);
    await userEvent.type(
      screen.getByLabelText("Ende (ms)"),
      "{Backspace}{Backspace}{Backspace}{Backspace}2500{Enter}",
    );
    expect(workingChart().lines[0]!.endMs).toBe(2500);
    expect(useAppState.getState().editorDirty).toBe(true);
    expect(unloadRefused()).toBe(true);
    await userEvent.click(screen.getByRole("button", { name: "Rückgängig" }));
    expect(useAppState.getState()).toMatchObject({ editorDirty: false, editorDraft: null });
    expect(unloadRefused()).toBe(false);
    expect(status()).toContain("Änderung rückgängig gemacht.");
    expect((screen.getByRole("button", { name: "Rückgängig" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("restores this user's draft for this song with its version", async () => {
    const draft = chart([spokenLine("a", 1000, 2000, "aus dem Entwurf")]);
    useAppState.setState({ editorDraft: { userId: "user-1", songId: "song-1", version: 7, chart: draft } });
    await openEditor();
    expect(screen.getByLabelText<HTMLTextAreaElement>("Zeilentext").value).toBe("aus dem Entwurf");
    expect(screen.getByText("Version 7")).toBeTruthy();
    expect(status()).toContain("Ungespeicherter Entwurf wiederhergestellt.");
    expect(useAppState.getState().editorDirty).toBe(true);
  });

  it("keeps the edits when a save is refused, and saves against the stored version", async () => {
    await openEditor();
    await userEvent.click(screen.getByRole("button", { name: "Zeile teilen" }));
    client.saveAnswer = async () => ({
      data: null,
      error: { message: "Das Chart wurde inzwischen gespeichert." },
    });
    await userEvent.click(screen.getByRole("button", { name: "Chart speichern" }));
    expect((await screen.findByRole("alert")).textContent).toContain(
      "Das Chart wurde inzwischen gespeichert.",
    );
    expect(workingChart().lines).toHaveLength(3);
    expect(useAppState.getState().editorDirty).toBe(true);

    client.saveAnswer = async () => ({ data: 2, error: null });
    await userEvent.click(screen.getByRole("button", { name: "Chart speichern" }));
    await screen.findByText("Chart gespeichert. Neue Sessions verwenden diese Version.");
    expect(client.saves.map((s) => s.p_version)).toEqual([1, 1]);
    expect(client.saves[1]!.p_chart.lines).toHaveLength(3);
    expect(screen.getByText("Version 2")).toBeTruthy();
    expect(useAppState.getState()).toMatchObject({ editorDirty: false, editorDraft: null });
  });

  it("asks before a reload discards unsaved edits", async () => {
    await openEditor();
    await userEvent.click(screen.getByRole("button", { name: "Zeile entfernen" }));
    await userEvent.click(screen.getByRole("button", { name: "Neu laden" }));
    await answerQuestion("Ungespeicherte Änderungen verwerfen und neu laden?", "Abbrechen");
    expect(workingChart().lines).toHaveLength(1);
    await userEvent.click(screen.getByRole("button", { name: "Neu laden" }));
    await answerQuestion("Ungespeicherte Änderungen verwerfen und neu laden?", "Ja");
    await waitFor(() =>
      expect(within(screen.getByRole("list", { name: "Songzeilen" })).getAllByRole("listitem")).toHaveLength(
        2,
      ),
    );
    expect(useAppState.getState()).toMatchObject({ editorDirty: false, editorDraft: null });
  });

  it("shows why the chart or the waveform is missing", async () => {
    client.files.delete("stems:band/song-1/waveform.json");
    render(<EditorScreen client={client.asClient()} userId="user-1" songId="song-1" />);
    await screen.findByText(
      "Wellenform noch nicht verfügbar. Text und Zeiten können bereits bearbeitet werden.",
    );
    cleanup();
    client.song.chart_path = null;
    render(<EditorScreen client={client.asClient()} userId="user-1" songId="song-1" />);
    expect((await screen.findByRole("alert")).textContent).toContain("Das Chart ist noch nicht bereit.");
    expect(screen.getByText("Chart konnte nicht geladen werden.")).toBeTruthy();
  });
});

describe("typing, numbers and the line list", () => {
  const undoButton = () => screen.getByRole("button", { name: "Rückgängig" }) as HTMLButtonElement;

  it("typing in one field is one history entry until the field is left or the typing pauses", async () => {
    let clock = 1_000_000;
    vi.spyOn(Date, "now").mockImplementation(() => clock);
    await openEditor();
    const text = screen.getByLabelText<HTMLTextAreaElement>("Zeilentext");
    const drawn = drawnRegions.length;
    const scrolled = scrolls.length;
    await userEvent.type(text, "s drei");
    expect(workingChart().lines[0]!.text).toBe("eins zweis drei");
    // The waveform neither redraws nor moves for a text change.
    expect(drawnRegions.length).toBe(drawn);
    expect(scrolls.length).toBe(scrolled);
    clock += 1500;
    await userEvent.type(text, "!");
    await userEvent.tab();
    await userEvent.type(text, "?");
    await userEvent.click(undoButton());
    expect(text.value).toBe("eins zweis drei!");
    await userEvent.click(undoButton());
    expect(text.value).toBe("eins zweis drei");
    await userEvent.click(undoButton());
    expect(text.value).toBe("eins zwei");
    expect(undoButton().disabled).toBe(true);
  });

  it.each([
    [
      "a word corrected",
      "eins zwo",
      [
        [1000, 1500],
        [1500, 2000],
      ],
    ],
    [
      "a word added at the end",
      "eins zwei drei",
      [
        [1000, 1500],
        [1500, 2000],
        [2000, 3000],
      ],
    ],
    ["a word removed", "zwei", [[1500, 2000]]],
  ])("keeps the word times that still match: %s", async (_name, typed, times) => {
    const words = [
      { text: "eins", startMs: 1000, endMs: 1500 },
      { text: "zwei", startMs: 1500, endMs: 2000 },
    ];
    client.store(
      "charts",
      client.song.chart_path!,
      chart([{ ...spokenLine("a", 1000, 3000, "eins zwei"), words }]),
    );
    await openEditor();
    fireEvent.change(screen.getByLabelText("Zeilentext"), { target: { value: typed } });
    expect(workingChart().lines[0]!.words.map((w) => [w.startMs, w.endMs])).toEqual(times);
    expect(
      workingChart()
        .lines[0]!.words.map((w) => w.text)
        .join(" "),
    ).toBe(typed);
  });

  it("prints the spans in German numbers", async () => {
    await openEditor();
    expect(screen.getByRole("list", { name: "Songzeilen" }).textContent).toContain("1,00–2,00 s · P1");
  });

  it("brings the added line into view and renders only the lines in view", async () => {
    const many = Array.from({ length: 300 }, (_, i) =>
      spokenLine(`l${i}`, i * 1000, i * 1000 + 500, `zeile ${i}`),
    );
    client.store("charts", client.song.chart_path!, {
      ...chart(many),
      song: { ...chart(many).song, durationMs: 400_000 },
    });
    await openEditor();
    const list = screen.getByRole("list", { name: "Songzeilen" });
    expect(within(list).getAllByRole("listitem").length).toBeLessThan(60);
    await userEvent.click(screen.getByRole("button", { name: "Zeile hinzufügen" }));
    const added = within(list).getByRole("button", { current: true });
    expect(added.textContent).toContain("301");
    expect(list.parentElement!.scrollTop).toBeGreaterThan(0);
  });

  it("a save that answers after the editor closed leaves the open song's draft alone", async () => {
    await openEditor();
    await userEvent.click(screen.getByRole("button", { name: "Zeile teilen" }));
    let answer!: (value: { data: number; error: null }) => void;
    client.saveAnswer = () => new Promise((resolve) => (answer = resolve));
    await userEvent.click(screen.getByRole("button", { name: "Chart speichern" }));
    cleanup();
    const other = { userId: "user-1", songId: "song-2", version: 3, chart: stored };
    useAppState.setState({ songId: "song-2", editorDirty: true, editorDraft: other });
    await act(async () => answer({ data: 2, error: null }));
    expect(useAppState.getState()).toMatchObject({ editorDirty: true, editorDraft: other });
  });
});
