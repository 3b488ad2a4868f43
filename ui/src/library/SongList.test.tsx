import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SongList, type SongListProps } from "./SongList";
import type { JobRow, SongRow } from "./songRows";

const me = "user-me";

function song(id: string, over: Partial<SongRow> = {}): SongRow {
  return {
    id,
    group_id: "g",
    title: `Song ${id}`,
    artist: "Queen",
    duration_ms: 61_000,
    status: "ready",
    upload_complete: true,
    uploaded_by: me,
    original_path: `g/${id}/original.mp3`,
    error_message: null,
    vocals_path: `g/${id}/vocals.wav`,
    created_at: "",
    ...over,
  };
}

function list(songs: SongRow[], over: Partial<SongListProps> = {}) {
  const actions = { discard: vi.fn(), retry: vi.fn(), remove: vi.fn(), sing: vi.fn(), edit: vi.fn() };
  const onRefresh = vi.fn();
  render(
    <SongList
      songs={songs}
      jobs={[]}
      state="ready"
      userId={me}
      busy={false}
      uploading={false}
      actions={actions}
      offerSing
      offerEdit
      ownsBand={false}
      onRefresh={onRefresh}
      {...over}
    />,
  );
  return { actions, onRefresh };
}

const buttonsOf = (title: string) =>
  within(screen.getByText(title).closest("li") as HTMLElement)
    .queryAllByRole("button")
    .map((b) => b.textContent);

afterEach(cleanup);

describe("SongList", () => {
  it("shows the empty setlist with its count and refreshes on demand", async () => {
    const { onRefresh } = list([]);
    expect(screen.getByRole("heading", { name: "Eure Setlist 0" })).toBeTruthy();
    expect(screen.getByText("Der erste Song gehört euch.")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Bibliothek aktualisieren" }));
    expect(onRefresh).toHaveBeenCalledOnce();
  });

  it("shows title, byline, status, the newest running job's progress and the error", () => {
    const jobs: JobRow[] = [
      { id: "j2", song_id: "b", status: "running", progress: 40, error_message: null },
      { id: "j1", song_id: "b", status: "failed", progress: 100, error_message: null },
    ];
    list(
      [
        song("a", { status: "failed", error_message: "Die Datei ließ sich nicht lesen.", artist: "" }),
        song("b", { status: "processing", duration_ms: null }),
      ],
      { jobs },
    );
    expect(screen.getByRole("heading", { name: "Eure Setlist 2" })).toBeTruthy();
    expect(screen.getByText("Unbekannter Interpret · 1:01")).toBeTruthy();
    expect(screen.getByText("Verarbeitung fehlgeschlagen")).toBeTruthy();
    expect(screen.getByText("Die Datei ließ sich nicht lesen.")).toBeTruthy();
    const bar = screen.getByRole("progressbar", { name: "Verarbeitung Song b" }) as HTMLProgressElement;
    expect(bar.value).toBe(40);
    expect(screen.queryByRole("progressbar", { name: "Verarbeitung Song a" })).toBeNull();
  });

  const waiting: JobRow = { id: "j", song_id: "x", status: "queued", progress: 0, error_message: null };
  it.each([
    ["my open upload", { upload_complete: false, status: "uploaded" }, false, [], ["Upload verwerfen"]],
    [
      "someone else's open upload",
      { upload_complete: false, status: "uploaded", uploaded_by: "other" },
      true,
      [],
      [],
    ],
    [
      "a ready song",
      { status: "ready" },
      false,
      [],
      ["Zusammen singen", "Chart bearbeiten", "Song entfernen"],
    ],
    [
      "someone else's ready song",
      { status: "ready", uploaded_by: "other" },
      false,
      [],
      ["Zusammen singen", "Chart bearbeiten"],
    ],
    ["my failed song", { status: "failed" }, false, [], ["Erneut verarbeiten", "Song entfernen"]],
    ["someone else's failed song", { status: "failed", uploaded_by: "other" }, false, [], []],
    [
      "someone else's failed song in my band",
      { status: "failed", uploaded_by: "other" },
      true,
      [],
      ["Song entfernen"],
    ],
    ["a song waiting for processing", { status: "uploaded" }, true, [waiting], []],
  ] as const)("offers the actions for %s", (_name, over, ownsBand, jobs, buttons) => {
    list([song("x", over)], { ownsBand, jobs });
    expect(buttonsOf("Song x")).toEqual(buttons);
  });

  it("marks a ready song without a separated voice, with the reason", () => {
    list([
      song("mono", { vocals_path: null }),
      song("stereo"),
      song("waiting", { status: "processing", vocals_path: null }),
    ]);
    const marks = screen.getAllByText("Keine getrennte Stimme");
    expect(marks.map((mark) => mark.closest("li")?.querySelector("h3")?.textContent)).toEqual(["Song mono"]);
    expect(marks[0]?.getAttribute("title")).toBe("Dieser Song hat keine getrennte Originalstimme.");
  });

  it("offers singing and editing only when those screens exist", () => {
    list([song("x")], { offerSing: false, offerEdit: false });
    expect(buttonsOf("Song x")).toEqual(["Song entfernen"]);
  });

  it("holds row actions while busy; retry stays possible during an upload", async () => {
    const songs = [
      song("open", { upload_complete: false, status: "uploaded" }),
      song("bad", { status: "failed" }),
      song("ok"),
    ];
    const { actions } = list(songs, { uploading: true });
    const enabled = () =>
      screen
        .getAllByRole("button")
        .filter((b) => !(b as HTMLButtonElement).disabled)
        .map((b) => b.textContent);
    expect(enabled()).toEqual(["Bibliothek aktualisieren", "Erneut verarbeiten"]);
    await userEvent.click(screen.getByRole("button", { name: "Erneut verarbeiten" }));
    expect(actions.retry).toHaveBeenCalledWith(songs[1]);
  });
});
