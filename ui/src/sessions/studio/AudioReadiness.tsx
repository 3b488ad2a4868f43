// Whether the instrumental (and the guide) are ready on this computer, or the button to load them;
// a song without a separated voice says so.
import { NoVoiceBadge } from "../../library/NoVoiceBadge";
import type { Studio } from "./useRecordingStudio";

export function AudioReadiness({ studio }: { studio: Studio }) {
  const { instrumental, guide } = studio.stems;
  if (instrumental) {
    return (
      <p className="hint">
        {guide
          ? "Instrumental und Guide sind lokal bereit."
          : "Instrumental ist lokal bereit. Kein Vocal-Guide verfügbar."}
        {!studio.voiceSeparated && (
          <>
            {" "}
            <NoVoiceBadge />
          </>
        )}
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
