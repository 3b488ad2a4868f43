// Asks before the window closes while audio runs or chart changes are unsaved (desktop only).
import { useCallback, useEffect, useState } from "react";
import { destroyWindow, isDesktopApp, onCloseRequested } from "../lib/native";
import { useAppState } from "./appState";

export const guardUnavailableError =
  "Der Schutz beim Schließen ist nicht verfügbar. Bitte vor dem Schließen speichern.";
export const closeFailedError =
  "Fenster konnte nicht geschlossen werden. Dein Entwurf ist weiterhin vorhanden.";

export interface CloseGuard {
  asking: boolean;
  stay(): void;
  closeAnyway(): void;
}

export function useCloseGuard(setRootError: (error: string) => void): CloseGuard {
  const [asking, setAsking] = useState(false);

  useEffect(() => {
    if (!isDesktopApp()) return;
    try {
      return onCloseRequested((request) => {
        const { audioBusy, songUploading, editorDirty } = useAppState.getState();
        if (!audioBusy && !songUploading && !editorDirty) return;
        request.preventDefault();
        setAsking(true);
      });
    } catch {
      setRootError(guardUnavailableError);
      return;
    }
  }, [setRootError]);

  const stay = useCallback(() => setAsking(false), []);
  const closeAnyway = useCallback(() => {
    destroyWindow().catch(() => {
      setAsking(false);
      setRootError(closeFailedError);
    });
  }, [setRootError]);

  return { asking, stay, closeAnyway };
}
