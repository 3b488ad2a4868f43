// When rendering fails anywhere, the whole interface gives way to a way back: reload.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { invoke, isDesktopApp } from "../lib/native";

interface RecoveryState {
  failed: boolean;
}

export class RecoveryBoundary extends Component<{ children: ReactNode }, RecoveryState> {
  override state: RecoveryState = { failed: false };

  static getDerivedStateFromError(): RecoveryState {
    return { failed: true };
  }

  override componentDidCatch(_error: unknown, _info: ErrorInfo): void {
    // A run that outlives its screen would go on recording unseen.
    if (isDesktopApp()) invoke("audio_stop").catch(() => undefined);
  }

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <main className="recovery">
        <section className="card" aria-labelledby="recovery-title">
          <h1 id="recovery-title">Die Ansicht konnte nicht geöffnet werden.</h1>
          <p>
            Bitte lade Lyrafold neu. Bereits gespeicherte lokale Takes bleiben erhalten; ungespeicherte Texte
            und eine laufende Aufnahme werden verworfen.
          </p>
          <button type="button" className="button primary" onClick={() => window.location.reload()}>
            App neu laden
          </button>
        </section>
      </main>
    );
  }
}
