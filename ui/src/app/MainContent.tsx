// Which screen the main area shows: setup always; a signed-in user's page; else the entry screen.
import type { ReactNode } from "react";
import { useAppState } from "./appState";
import { useBackend } from "./BackendContext";
import { LazyScreen } from "./lazyScreens";
import { LibraryScreen } from "../library/LibraryScreen";

export interface MainContentProps {
  signedIn: boolean;
  setup: ReactNode;
  entry: ReactNode;
}

function SignedInPage() {
  const page = useAppState((state) => state.page);
  const songId = useAppState((state) => state.songId);
  const { user } = useBackend();
  switch (page) {
    case "mixes":
      return <LazyScreen page="mixes" />;
    case "sessions":
      return <LazyScreen page="sessions" />;
    case "editor":
      return <LazyScreen page="editor" screenKey={`${user.id}:${songId}`} />;
    default:
      return <LibraryScreen />;
  }
}

export function MainContent({ signedIn, setup, entry }: MainContentProps) {
  const page = useAppState((state) => state.page);
  if (page === "setup") return <>{setup}</>;
  return signedIn ? <SignedInPage /> : <>{entry}</>;
}
