// How the root follows the authentication session: a different user starts clean, the same user
// returns to where they left, a draft never crosses users.
import type { AppFields } from "../app/appState";

export interface SessionUser {
  id: string;
  email?: string | undefined;
}

export interface AuthChangeResult {
  // What AppState is to do, through its actions.
  change: "startClean" | "dropDraft" | null;
  rememberedUserId: string;
}

export function authChangeUpdate(
  user: SessionUser | null,
  rememberedUserId: string,
  state: Pick<AppFields, "editorDraft">,
): AuthChangeResult {
  if (!user) return { change: null, rememberedUserId };
  if (rememberedUserId !== "" && rememberedUserId !== user.id) {
    return { change: "startClean", rememberedUserId: user.id };
  }
  if (state.editorDraft && state.editorDraft.userId !== user.id) {
    return { change: "dropDraft", rememberedUserId: user.id };
  }
  return { change: null, rememberedUserId: user.id };
}
