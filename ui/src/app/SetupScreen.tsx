// Which server this app talks to: the default connection, or an address and public key by hand.
import { useId, useState, type FormEvent } from "react";
import { Field } from "../ui/Field";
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
  const titleId = useId();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    props.onConnectManual(address, key);
  };

  return (
    <section className="card setup" aria-labelledby={titleId}>
      <div className="card-head">
        <h2 id={titleId}>Euer privater Server</h2>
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
        <Field label="Serveradresse" type="url" required value={address} onValue={setAddress} />
        <Field
          label="Öffentlicher App-Schlüssel"
          type="text"
          required
          autoComplete="off"
          spellCheck={false}
          placeholder="Vom Betreiber bereitgestellt"
          value={key}
          onValue={setKey}
        />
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
