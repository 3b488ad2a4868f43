import { useState } from "react";
import type { RuntimeInfo } from "./runtimeInfo";
import { desktopConnectionError, runtimeLabel } from "./runtimeLabel";
import { useRuntimeCheck } from "./useRuntimeCheck";

export interface AppProps {
  runtimeCheck: Promise<RuntimeInfo> | null;
}

export function App({ runtimeCheck }: AppProps) {
  const check = useRuntimeCheck(runtimeCheck);
  const [helpOpen, setHelpOpen] = useState(false);
  return (
    <div className="frame">
      <header className="header">
        <span className="brand">
          lyra<span className="brand-accent">fold</span>
        </span>
        <button
          type="button"
          className="help-button"
          aria-expanded={helpOpen}
          onClick={() => setHelpOpen((open) => !open)}
        >
          So funktioniert Lyrafold
        </button>
        <span className="runtime-label" data-testid="runtime-label">
          {runtimeLabel(check)}
        </span>
      </header>
      {check.state === "failed" && (
        <p role="alert" className="alert">
          {desktopConnectionError}
        </p>
      )}
      {helpOpen && (
        <section className="help" aria-label="Hilfe">
          <h2>Jeder auf seine Weise.</h2>
          <p>
            Ihr verteilt die Zeilen. Jeder singt seine Parts in Ruhe. Gemeinsam hört ihr euren fertigen Song.
          </p>
        </section>
      )}
      <footer className="footer">
        <span>Made for the memories.</span>
        <span>Lyrafold 0.1.0</span>
      </footer>
    </div>
  );
}
