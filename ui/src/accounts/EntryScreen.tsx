// What a visitor sees before signing in: the stage and the sign-in panel (or, without a server
// connection, the way to one).
import { MicVocal } from "lucide-react";
import type { Busy } from "../app/useBusy";
import { useAppState } from "../app/appState";
import type { BackendClient } from "../lib/backendClient";
import { SignInPanel } from "./SignInPanel";

const firstSteps: ReadonlyArray<readonly [string, string]> = [
  ["Band bilden.", " Song und Zeilen verteilen."],
  ["In Ruhe singen.", " Jeder nimmt seine Parts auf."],
  ["Gemeinsam hören.", " Euer Mix, eure Premiere."],
];

export interface EntryScreenProps {
  client: BackendClient | null;
  fetchingDefault: boolean;
  connectionError: string;
  onConnectDefault(): void;
  signUpMode: boolean;
  onSignUpModeChange(signUp: boolean): void;
  root: Busy;
}

function connectionStatus(fetching: boolean, error: string): string {
  if (fetching) return "Lyrafold wird verbunden …";
  return error || "Verbinde Lyrafold und gründe eure Band.";
}

export function EntryScreen(props: EntryScreenProps) {
  const setPage = useAppState((state) => state.setPage);
  const { client, fetchingDefault, connectionError } = props;
  return (
    <div className="entry">
      <section className="card stage" aria-labelledby="stage-title">
        <MicVocal className="stage-icon" aria-hidden="true" size={56} strokeWidth={1.5} />
        <h2 id="stage-title" className="stage-title">
          Nicht perfekt.
          <br />
          Gemeinsam.
        </h2>
        <p className="stage-line">2–8 Stimmen. Ein gemeinsamer Song.</p>
        <ol className="stage-steps">
          {firstSteps.map(([lead, text]) => (
            <li key={lead}>
              <strong>{lead}</strong>
              {text}
            </li>
          ))}
        </ol>
      </section>
      <section className="card sign-in" aria-label="Anmeldung">
        {client ? (
          <SignInPanel
            client={client}
            signUpMode={props.signUpMode}
            onSignUpModeChange={props.onSignUpModeChange}
            root={props.root}
          />
        ) : (
          <div className="connect">
            <p role={connectionError && !fetchingDefault ? "alert" : "status"} className="connect-status">
              {connectionStatus(fetchingDefault, connectionError)}
            </p>
            <button
              type="button"
              className="button primary"
              disabled={fetchingDefault}
              onClick={props.onConnectDefault}
            >
              {fetchingDefault ? "Verbinde …" : "Erneut verbinden"}
            </button>
            <button type="button" className="text-button" onClick={() => setPage("setup")}>
              Server einrichten
            </button>
          </div>
        )}
        <p className="privacy">Songs und Stimmen bleiben in eurer Gruppe.</p>
      </section>
    </div>
  );
}
