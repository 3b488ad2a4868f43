// The band's mix library ("Eure Mixe"), loaded on demand.
import { Disc3 } from "lucide-react";
import { useAppState } from "../app/appState";
import { useBackend } from "../app/BackendContext";
import { MixLibraryItem } from "./MixLibraryItem";
import "./mixes.css";
import { useMixLibrary } from "./useMixLibrary";

function NoMixes({ band }: { band: string }) {
  const setPage = useAppState((state) => state.setPage);
  return (
    <div className="card mixes-empty">
      <Disc3 aria-hidden="true" size={36} />
      <h3>Euer erster Mix wartet auf euch.</h3>
      {band ? (
        <>
          <p>Startet eine Session, singt eure Parts und lasst eure Stimmen zusammenkommen.</p>
          <button type="button" className="button primary" onClick={() => setPage("sessions")}>
            Zu den Sessions
          </button>
        </>
      ) : (
        <>
          <p>Wähle zuerst eine Band in der Songbibliothek.</p>
          <button type="button" className="button primary" onClick={() => setPage("library")}>
            Band wählen
          </button>
        </>
      )}
    </div>
  );
}

export default function MixLibrary() {
  const { client } = useBackend();
  const band = useAppState((state) => state.groupId);
  const openSession = useAppState((state) => state.openSession);
  const { mixes, loading, error } = useMixLibrary(client, band);
  return (
    <div className="mixes">
      <h2>Eure Mixe</h2>
      <p className="mixes-lead">Die Songs, die nur eure Band so singen kann.</p>
      {error && (
        <p role="alert" className="alert">
          {error}
        </p>
      )}
      {loading ? (
        <p role="status" className="notice">
          Eure Aufnahmen werden geladen …
        </p>
      ) : mixes.length > 0 ? (
        <ul className="mix-list" aria-label="Eure Mixe">
          {mixes.map((mix) => (
            <MixLibraryItem key={mix.id} mix={mix} onOpen={openSession} />
          ))}
        </ul>
      ) : (
        <NoMixes band={band} />
      )}
    </div>
  );
}
