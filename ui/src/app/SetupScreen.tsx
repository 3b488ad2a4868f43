// Which server this app talks to: the default connection, or an address and public key by hand.
import { useId, useState, type FormEvent } from "react";
import { useAppState } from "./appState";
import { defaultServerOrigin } from "./defaultServer";
import type { ServerConnection } from "./serverConnection";

export interface SetupScreenProps {
  connection: ServerConnection | null;
  fetchingDefault: boolean;
  connectionError: string;
  rootBusy: boolean;
  onConnectDefault(): void;
  onConnectManual(address: string, key: string): void;
}

export function SetupScreen(props: SetupScreenProps) {
  const { connection, fetchingDefault, connectionError, rootBusy } = props;
  const audioBusy = useAppState((state) => state.audioBusy);
  const [address, setAddress] = useState(connection?.url ?? defaultServerOrigin);
  const [key, setKey] = useState(connection?.key ?? "");
  const ids = { address: useId(), key: useId(), title: useId() };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    props.onConnectManual(address, key);
  };

  return (
    <section className="card setup" aria-labelledby={ids.title}>
      <div className="card-head">
        <h2 id={ids.title}>Euer privater Server</h2>
        <span className={connection ? "pill ok" : "pill"}>
          {connection ? "Server eingerichtet" : "Noch nicht eingerichtet"}
        </span>
      </div>
      <div className="setup-default">
        <button
          type="button"
          className="button primary"
          disabled={fetchingDefault || rootBusy || audioBusy}
          onClick={props.onConnectDefault}
        >
          {fetchingDefault ? "Verbinde …" : "Mit Lyrafold verbinden"}
        </button>
        {connectionError && (
          <p role="alert" className="alert">
            {connectionError}
          </p>
        )}
      </div>
      <form className="form" onSubmit={submit}>
        <div className="field">
          <label htmlFor={ids.address}>Serveradresse</label>
          <input
            id={ids.address}
            type="url"
            required
            value={address}
            onChange={(event) => setAddress(event.target.value)}
          />
        </div>
        <div className="field">
          <label htmlFor={ids.key}>Öffentlicher App-Schlüssel</label>
          <input
            id={ids.key}
            type="text"
            required
            autoComplete="off"
            spellCheck={false}
            placeholder="Vom Betreiber bereitgestellt"
            value={key}
            onChange={(event) => setKey(event.target.value)}
          />
        </div>
        <button type="submit" className="button secondary" disabled={rootBusy}>
          {rootBusy ? "Prüfe Verbindung …" : "Verbinden"}
        </button>
      </form>
      <p className="hint">
        Nur die öffentliche Verbindung wird gespeichert. Zugangsdaten bleiben während dieser Sitzung im
        Arbeitsspeicher.
      </p>
    </section>
  );
}
