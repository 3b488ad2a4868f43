import { useRef } from "react";
import { Modal } from "../ui/Modal";

export interface CloseGuardDialogProps {
  onStay(): void;
  onClose(): void;
}

export function CloseGuardDialog({ onStay, onClose }: CloseGuardDialogProps) {
  const stayRef = useRef<HTMLButtonElement>(null);
  return (
    <Modal title="Ungespeicherte Änderungen" onClose={onStay} initialFocus={stayRef}>
      <p>
        Eine Wiedergabe, eine Aufnahme, ein Upload oder Chart-Änderungen sind noch offen. Beim Schließen wird
        der laufende Vorgang abgebrochen. Bereits gespeicherte Takes bleiben lokal erhalten.
      </p>
      <div className="modal-actions">
        <button ref={stayRef} type="button" className="button primary" onClick={onStay}>
          Zurück zur App
        </button>
        <button type="button" className="button danger" onClick={onClose}>
          Vorgang beenden und schließen
        </button>
      </div>
    </Modal>
  );
}
