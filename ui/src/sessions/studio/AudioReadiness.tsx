// Whether the instrumental (and the guide) are ready on this computer, or the button to load them;
// a song without a separated voice says so.
import { NoVoiceBadge } from "../../library/NoVoiceBadge";
import { PlacedMessages } from "./PlacedMessages";
import type { Studio } from "./useRecordingStudio";

export function AudioReadiness({ studio }: { studio: Studio }) {
  const { instrumental, guide } = studio.stems;
  return (
    <div className="studio-audio">
      {instrumental ? (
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
      ) : (
        <button
          type="button"
          className="button"
          disabled={studio.locked}
          onClick={() => void studio.prepareAudio()}
        >
          {studio.busy ? "Audio wird geladen …" : "Instrumental laden"}
        </button>
      )}
      <PlacedMessages studio={studio} at="audio" />
    </div>
  );
}
