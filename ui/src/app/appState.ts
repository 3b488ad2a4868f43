// AppState: the one state object every screen shares. Actions are atomic and leave the state
// exactly as it was when their guard refuses.
import { create } from "zustand";
import { askConfirm } from "../ui/confirmQuestion";

export type Page = "library" | "sessions" | "mixes" | "setup" | "editor";

// A chart as validated by the chart module; the root only carries it.
export type Chart = unknown;

export interface EditorDraft {
  userId: string;
  songId: string;
  version: number;
  chart: Chart;
}

export interface AppFields {
  page: Page;
  groupId: string;
  songId: string;
  sessionId: string;
  audioBusy: boolean;
  // A song upload runs: only the window's close guard asks; leaving the library pauses it.
  songUploading: boolean;
  editorDirty: boolean;
  editorDraft: EditorDraft | null;
}

export interface AppActions {
  setPage(page: Page): void;
  setGroupId(id: string): void;
  openSession(id: string): void;
  openSessionSetup(songId: string): void;
  openChart(songId: string): void;
  setEditorDirty(flag: boolean): void;
  setEditorDraft(draft: EditorDraft | null): void;
  setAudioBusy(flag: boolean): void;
  setSongUploading(flag: boolean): void;
  // Back to the library with nothing selected and no draft (sign-out, another user signing in).
  startClean(): void;
}

export type AppState = AppFields & AppActions;

export const initialAppFields: Readonly<AppFields> = {
  page: "library",
  groupId: "",
  songId: "",
  sessionId: "",
  audioBusy: false,
  songUploading: false,
  editorDirty: false,
  editorDraft: null,
};

export const discardChartQuestion = "Ungespeicherte Chart-Änderungen verwerfen?";

export const useAppState = create<AppState>()((set, get) => ({
  ...initialAppFields,
  setPage(page) {
    const state = get();
    if (state.audioBusy || state.page === page) return;
    if (state.page === "editor" && page !== "editor" && state.editorDirty) {
      void askConfirm(discardChartQuestion).then((yes) => {
        if (yes && get().page === "editor") set({ page, editorDirty: false, editorDraft: null });
      });
      return;
    }
    set({ page, editorDirty: false, editorDraft: null });
  },
  setGroupId(id) {
    const state = get();
    if (state.audioBusy || state.groupId === id) return;
    set({ groupId: id, sessionId: "", songId: "" });
  },
  openSession(id) {
    if (get().audioBusy) return;
    set({ page: "sessions", sessionId: id });
  },
  openSessionSetup(songId) {
    if (get().audioBusy) return;
    set({ page: "sessions", sessionId: "", songId });
  },
  openChart(songId) {
    set({ songId, page: "editor", editorDirty: false });
  },
  setEditorDirty(flag) {
    set({ editorDirty: flag });
  },
  setEditorDraft(draft) {
    set({ editorDraft: draft });
  },
  setAudioBusy(flag) {
    if (get().audioBusy !== flag) set({ audioBusy: flag });
  },
  setSongUploading(flag) {
    if (get().songUploading !== flag) set({ songUploading: flag });
  },
  startClean() {
    if (get().audioBusy) return;
    set({ page: "library", groupId: "", songId: "", sessionId: "", editorDirty: false, editorDraft: null });
  },
}));

// Automated browsers (WebDriver, Playwright) reach the store to stage states a test cannot click
// its way into yet, such as a running audio job.
if (typeof navigator !== "undefined" && navigator.webdriver) {
  (window as unknown as { __lyrafoldAppState?: typeof useAppState }).__lyrafoldAppState = useAppState;
}
