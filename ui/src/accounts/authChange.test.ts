// @vitest-environment node
import { describe, expect, it } from "vitest";
import { authChangeUpdate } from "./authChange";

const draftOf = (userId: string) => ({ userId, songId: "s", version: 1, chart: {} });
const reset = {
  page: "library",
  groupId: "",
  songId: "",
  sessionId: "",
  editorDirty: false,
  editorDraft: null,
};

describe("authentication state change", () => {
  it.each([
    ["no session keeps everything and the remembered user", null, "u1", draftOf("u1"), null, "u1"],
    ["the first user is remembered", { id: "u1" }, "", null, null, "u1"],
    ["the same user again keeps page and draft", { id: "u1" }, "u1", draftOf("u1"), null, "u1"],
    ["another user starts clean", { id: "u2" }, "u1", draftOf("u1"), reset, "u2"],
    [
      "another user's draft is dropped for a first sign-in",
      { id: "u2" },
      "",
      draftOf("u1"),
      { editorDraft: null, editorDirty: false },
      "u2",
    ],
  ] as const)("%s", (_name, user, remembered, editorDraft, update, nextRemembered) => {
    expect(authChangeUpdate(user, remembered, { editorDraft })).toEqual({
      update,
      rememberedUserId: nextRemembered,
    });
  });
});
