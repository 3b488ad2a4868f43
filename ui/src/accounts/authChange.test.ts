// @vitest-environment node
import { describe, expect, it } from "vitest";
import { authChangeUpdate } from "./authChange";

const draftOf = (userId: string) => ({ userId, songId: "s", version: 1, chart: {} });

describe("authentication state change", () => {
  it.each([
    ["no session keeps everything and the remembered user", null, "u1", draftOf("u1"), null, "u1"],
    ["the first user is remembered", { id: "u1" }, "", null, null, "u1"],
    ["the same user again keeps page and draft", { id: "u1" }, "u1", draftOf("u1"), null, "u1"],
    ["another user starts clean", { id: "u2" }, "u1", draftOf("u1"), "startClean", "u2"],
    [
      "another user's draft is dropped for a first sign-in",
      { id: "u2" },
      "",
      draftOf("u1"),
      "dropDraft",
      "u2",
    ],
  ] as const)("%s", (_name, user, remembered, editorDraft, change, nextRemembered) => {
    expect(authChangeUpdate(user, remembered, { editorDraft })).toEqual({
      change,
      rememberedUserId: nextRemembered,
    });
  });
});
