// "So funktioniert Lyrafold": the five steps from founding a band to hearing the mix.
import { X } from "lucide-react";
import type { RefObject } from "react";
import { Modal } from "../ui/Modal";

const steps: ReadonlyArray<readonly [string, string]> = [
  [
    "Findet eure Band.",
    "Konto erstellen, Band anlegen und den Einladungslink teilen. Eingeladene Freunde fügen ihn in ihrer Songbibliothek ein.",
  ],
  [
    "Bringt einen Song mit.",
    "Eine Audiodatei bis sechs Minuten hochladen. Der Server trennt Stimmen und Instrumental. Text und Zeiten lassen sich anschließend im Editor korrigieren.",
  ],
  [
    "Verteilt die Bühne.",
    "Eine Session für 2–8 Stimmen eröffnen. Jeder wählt einen Namen und bestätigt seinen Part. Der Host startet die Aufnahmephase.",
  ],
  [
    "Singt in eurem Tempo.",
    "Kopfhörer aufsetzen, Mikrofon und Ausgabe wählen, Pegel testen und den Klick-Offset kalibrieren. Gute Takes ausdrücklich hochladen und auswählen. Ihr müsst nicht gleichzeitig aufnehmen.",
  ],
  [
    "Hört euch gemeinsam.",
    "Nach der Abgabe startet der Host den Mix. Alle bereiten ihren Player vor, dann beginnt die gemeinsame Premiere. WAV und MP3 könnt ihr in „Eure Mixe“ herunterladen.",
  ],
];

export interface HelpDialogProps {
  // The help button: closing gives the focus back to it.
  opener: RefObject<HTMLButtonElement | null>;
  onClose(): void;
}

export function HelpDialog({ opener, onClose }: HelpDialogProps) {
  return (
    <Modal
      title="Euer erster gemeinsamer Song"
      onClose={onClose}
      returnFocus={opener}
      className="help-dialog"
    >
      <button
        type="button"
        className="icon-button modal-close"
        aria-label="Anleitung schließen"
        onClick={onClose}
      >
        <X aria-hidden="true" size={18} />
      </button>
      <ol className="help-steps">
        {steps.map(([lead, text]) => (
          <li key={lead}>
            <strong>{lead}</strong> {text}
          </li>
        ))}
      </ol>
      <details className="help-trouble">
        <summary>Kein Mikrofon oder kein Ton?</summary>
        <p>
          Unter macOS in Systemeinstellungen → Datenschutz &amp; Sicherheit → Mikrofon Lyrafold erlauben.
          Unter Windows in den Datenschutzeinstellungen den Mikrofonzugriff für Desktop-Apps erlauben. Danach
          Geräte neu laden und die richtigen Kopfhörer auswählen. Bluetooth kann zusätzliche Latenz
          verursachen; nach einem Gerätewechsel erneut kalibrieren.
        </p>
      </details>
      <p className="help-privacy">
        Songs und Takes sind privat für eure Band. Nur lokal gespeicherte Takes bleiben auch ohne Verbindung
        verfügbar. Es gibt keine Live-Übertragung eurer Mikrofone.
      </p>
      <div className="modal-actions">
        <button type="button" className="button primary" onClick={onClose}>
          Los geht’s
        </button>
      </div>
    </Modal>
  );
}
