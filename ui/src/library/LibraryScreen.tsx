// The song library: the band section on top, then the band's songs.
import { Music } from "lucide-react";
import { NotAvailable } from "../ui/NotAvailable";
import { useAppState } from "../app/appState";
import { useBackend } from "../app/BackendContext";
import { useBusy } from "../app/useBusy";
import { StatusLines } from "../ui/StatusLines";
import { BandSection } from "./BandSection";
import { useBandList } from "./useBandList";

export function LibraryScreen() {
  const { client } = useBackend();
  const library = useBusy();
  const list = useBandList(client, library.setError);
  const groupId = useAppState((state) => state.groupId);
  // No song upload exists yet; the band controls already honour one.
  const uploadRunning = false;

  return (
    <div className="library">
      <BandSection list={list} library={library} uploadRunning={uploadRunning} />
      <StatusLines error={library.error} notice={library.notice} />
      {!list.loaded ? (
        <p role="status" className="notice">
          Deine Bands werden geladen …
        </p>
      ) : groupId === "" ? (
        <section className="card empty-state" aria-labelledby="no-band-title">
          <h2 id="no-band-title">Zusammen klingt’s besser.</h2>
          <p>Erstelle eine Band oder tritt mit einer Einladung bei.</p>
        </section>
      ) : (
        <NotAvailable
          icon={Music}
          title="Songs"
          text="Songs und Uploads sind in dieser Version noch nicht verfügbar. Sie folgen mit dem nächsten Update."
        />
      )}
    </div>
  );
}
