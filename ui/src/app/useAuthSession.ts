// Follows the authentication session of the current backend client (none for a new client).
import type { Session } from "@supabase/supabase-js";
import { useEffect, useRef, useState } from "react";
import type { BackendClient } from "../lib/backendClient";
import { authChangeUpdate } from "../accounts/authChange";
import { useAppState } from "./appState";

export interface AuthSession {
  session: Session | null;
  setSession(session: Session | null): void;
}

export function useAuthSession(client: BackendClient | null): AuthSession {
  const [session, setSession] = useState<Session | null>(null);
  // The last user seen with a session, for the root's whole life (kept across sign-out).
  const rememberedUserId = useRef("");

  useEffect(() => {
    setSession(null);
    if (!client) return;
    let current = true;
    const { data } = client.auth.onAuthStateChange((_event, next) => {
      if (!current) return;
      const user = next ? { id: next.user.id, email: next.user.email } : null;
      const result = authChangeUpdate(user, rememberedUserId.current, useAppState.getState());
      const state = useAppState.getState();
      if (result.change === "startClean") state.startClean();
      if (result.change === "dropDraft") {
        state.setEditorDraft(null);
        state.setEditorDirty(false);
      }
      rememberedUserId.current = result.rememberedUserId;
      setSession(next);
    });
    void client.auth.startAutoRefresh();
    return () => {
      current = false;
      data.subscription.unsubscribe();
    };
  }, [client]);

  return { session, setSession };
}
