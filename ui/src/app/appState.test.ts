import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConfirmQuestion } from "../ui/confirmQuestion";
import { discardChartQuestion, initialAppFields, useAppState, type AppFields } from "./appState";

const draft = { userId: "u1", songId: "s1", version: 3, chart: { version: 1 } };
const state = () => useAppState.getState();
const put = (fields: Partial<AppFields>) => useAppState.setState({ ...initialAppFields, ...fields });
const question = () => useConfirmQuestion.getState().pending?.question;
const answer = async (yes: boolean) => {
  useConfirmQuestion.getState().pending?.answer(yes);
  await Promise.resolve();
};

beforeEach(() => put({}));

// Each action with audio running: nothing changes, not even by identity.
describe("while audio runs", () => {
  it.each<[string, () => void]>([
    ["setPage", () => state().setPage("mixes")],
    ["setGroupId", () => state().setGroupId("g2")],
    ["openSession", () => state().openSession("x")],
    ["openSessionSetup", () => state().openSessionSetup("song")],
  ])("%s changes nothing", (_name, act) => {
    put({ audioBusy: true, groupId: "g1", sessionId: "s", songId: "song0", editorDraft: draft });
    const before = state();
    act();
    expect(state()).toBe(before);
  });

  it("still lets the editor open and mark itself", () => {
    put({ audioBusy: true, page: "sessions", editorDraft: draft });
    state().openChart("song9");
    state().setEditorDirty(true);
    expect(state()).toMatchObject({ page: "editor", songId: "song9", editorDirty: true, editorDraft: draft });
  });
});

describe("setPage", () => {
  it("to the current page changes nothing, not even the draft", () => {
    put({ page: "editor", editorDirty: true, editorDraft: draft });
    const before = state();
    state().setPage("editor");
    expect(state()).toBe(before);
    expect(question()).toBeUndefined();
  });

  it("to another page clears the draft even when nothing is dirty", () => {
    put({ page: "library", editorDraft: draft });
    state().setPage("sessions");
    expect(state()).toMatchObject({ page: "sessions", editorDraft: null, editorDirty: false });
    expect(question()).toBeUndefined();
  });

  it("asks before leaving a dirty editor; declining keeps page, draft and flag", async () => {
    put({ page: "editor", editorDirty: true, editorDraft: draft });
    const before = state();
    state().setPage("library");
    expect(question()).toBe(discardChartQuestion);
    await answer(false);
    expect(state()).toBe(before);
  });

  it("leaves a dirty editor once the user confirms", async () => {
    put({ page: "editor", editorDirty: true, editorDraft: draft });
    state().setPage("mixes");
    expect(state().page).toBe("editor");
    await answer(true);
    expect(state()).toMatchObject({ page: "mixes", editorDirty: false, editorDraft: null });
  });

  it("asks only on the way out of the editor", () => {
    put({ page: "library", editorDirty: true });
    state().setPage("sessions");
    expect(question()).toBeUndefined();
    expect(state().page).toBe("sessions");
  });
});

describe("band and session actions", () => {
  it("setGroupId drops the session and song of the old band; the same id changes nothing", () => {
    put({ groupId: "g1", sessionId: "s", songId: "song" });
    const before = state();
    state().setGroupId("g1");
    expect(state()).toBe(before);
    state().setGroupId("g2");
    expect(state()).toMatchObject({ groupId: "g2", sessionId: "", songId: "" });
  });

  it("openSession and openSessionSetup go to the sessions page", () => {
    put({ page: "library", songId: "old" });
    state().openSession("s1");
    expect(state()).toMatchObject({ page: "sessions", sessionId: "s1", songId: "old" });
    state().openSessionSetup("song2");
    expect(state()).toMatchObject({ page: "sessions", sessionId: "", songId: "song2" });
  });

  it("openChart resets the dirty flag but keeps the draft", () => {
    put({ page: "library", editorDirty: true, editorDraft: draft });
    state().openChart("s1");
    expect(state()).toMatchObject({ page: "editor", songId: "s1", editorDirty: false, editorDraft: draft });
  });
});
