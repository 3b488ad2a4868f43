// The song library: messages, the band section, then the selected band's upload panel and songs.
import { useAppState } from "../app/appState";
import { useBackend } from "../app/BackendContext";
import { useBusy } from "../app/useBusy";
import { StatusLines } from "../ui/StatusLines";
import { BandSection } from "./BandSection";
import { LoadFailed } from "./LoadFailed";
import "./library.css";
import { SongLibrary } from "./SongLibrary";
import { useBandList } from "./useBandList";
import { useLibrary } from "./useLibrary";
import { useSongUpload } from "./useSongUpload";

export function LibraryScreen() {
  const backend = useBackend();
  const library = useBusy();
  const list = useBandList(backend.client, library.setError);
  const groupId = useAppState((state) => state.groupId);
  const songs = useLibrary(backend.client, groupId, library.setError);
  const upload = useSongUpload(backend, groupId, library, songs.reload);

  return (
    <div className="library">
      <StatusLines error={library.error} notice={library.notice} />
      <BandSection
        list={list}
        library={library}
        uploadRunning={upload.uploading}
        liveStatus={groupId ? songs.connection : ""}
      />
      {!list.loaded && list.failed ? (
        <LoadFailed
          text="Deine Bands konnten nicht geladen werden."
          onRetry={() => {
            library.clearMessages();
            void list.reload();
          }}
        />
      ) : !list.loaded ? (
        <p role="status" className="notice">
          Deine Bands werden geladen …
        </p>
      ) : groupId === "" ? (
        <section className="card empty-state" aria-labelledby="no-band-title">
          <h2 id="no-band-title">Zusammen klingt’s besser.</h2>
          <p>Erstelle eine Band oder tritt mit einer Einladung bei.</p>
        </section>
      ) : (
        <SongLibrary
          library={library}
          songs={songs}
          upload={upload}
          ownsBand={list.bands.some((band) => band.id === groupId && band.owner_id === backend.user.id)}
        />
      )}
    </div>
  );
}
