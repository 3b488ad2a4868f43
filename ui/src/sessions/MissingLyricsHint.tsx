// Shown in the create form when the chosen song still has lines without text.
import { useAppState } from "../app/appState";

export function MissingLyricsHint({ songId }: { songId: string }) {
  return (
    <p className="notice" role="status">
      Dieser Song hat noch keinen Liedtext.{" "}
      <button type="button" className="text-button" onClick={() => useAppState.getState().openChart(songId)}>
        Liedtext im Editor ergänzen
      </button>
    </p>
  );
}
