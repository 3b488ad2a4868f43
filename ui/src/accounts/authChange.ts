// How the root follows the authentication session: a different user starts clean, the same user
// returns to where they left, a draft never crosses users.
import type { AppFields } from "../app/appState";

export interface SessionUser {
  id: string;
  email?: string | undefined;
}

export interface AuthChangeResult {
  update: Partial<AppFields> | null;
  rememberedUserId: string;
}

export function authChangeUpdate(
  user: SessionUser | null,
  rememberedUserId: string,
  state: Pick<AppFields, "editorDraft">,
): AuthChangeResult {
  if (!user) return { update: null, rememberedUserId };
  if (rememberedUserId !== "" && rememberedUserId !== user.id) {
    return {
      update: {
        page: "library",
        groupId: "",
        songId: "",
        sessionId: "",
        editorDirty: false,
        editorDraft: null,
      },
      rememberedUserId: user.id,
    };
  }
  if (state.editorDraft && state.editorDraft.userId !== user.id) {
    return { update: { editorDraft: null, editorDirty: false }, rememberedUserId: user.id };
  }
  return { update: null, rememberedUserId: user.id };
}
