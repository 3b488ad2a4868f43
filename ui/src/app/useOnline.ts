import { useSyncExternalStore } from "react";

function subscribe(changed: () => void): () => void {
  window.addEventListener("online", changed);
  window.addEventListener("offline", changed);
  return () => {
    window.removeEventListener("online", changed);
    window.removeEventListener("offline", changed);
  };
}

// Follows the web view's online and offline events.
export function useOnline(): boolean {
  return useSyncExternalStore(subscribe, () => navigator.onLine);
}
