// Without a selected band there is no stage: the way back to the library.
import { useAppState } from "../app/appState";

export function NoBand() {
  return (
    <section className="card empty-state" aria-labelledby="sessions-no-band">
      <h3 id="sessions-no-band">Erst die Band, dann die Bühne.</h3>
      <p>Wähle in der Bibliothek eine Gruppe oder erstelle deine eigene.</p>
      <button
        type="button"
        className="button primary"
        onClick={() => useAppState.getState().setPage("library")}
      >
        Zur Bibliothek
      </button>
    </section>
  );
}
