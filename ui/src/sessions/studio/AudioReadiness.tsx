// Whether the instrumental (and the guide) are ready on this computer, or the button to load them.
import type { Studio } from "./useRecordingStudio";

export function AudioReadiness({ studio }: { studio: Studio }) {
  const { instrumental, guide } = studio.stems;
  if (instrumental) {
    return (
      <p className="hint">
        {guide
          ? "Instrumental und Guide sind lokal bereit."
          : "Instrumental ist lokal bereit. Kein Vocal-Guide verfügbar."}
      </p>
    );
  }
  return (
    <button
      type="button"
      className="button"
      disabled={studio.locked}
      onClick={() => void studio.prepareAudio()}
    >
      {studio.screen.busy ? "Audio wird geladen …" : "Instrumental laden"}
    </button>
  );
}
