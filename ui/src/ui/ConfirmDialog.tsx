// Shows the open question of askConfirm as the app's modal dialog; Escape and "Abbrechen" say no.
import { useRef } from "react";
import { Modal } from "./Modal";
import { useConfirmQuestion } from "./confirmQuestion";

export function ConfirmDialog() {
  const pending = useConfirmQuestion((state) => state.pending);
  const cancelRef = useRef<HTMLButtonElement>(null);
  if (!pending) return null;
  return (
    <Modal
      title={pending.question}
      onClose={() => pending.answer(false)}
      initialFocus={cancelRef}
      className="confirm-dialog"
    >
      <div className="modal-actions">
        <button
          ref={cancelRef}
          type="button"
          className="button secondary"
          onClick={() => pending.answer(false)}
        >
          {pending.cancelLabel}
        </button>
        <button
          type="button"
          className={pending.danger ? "button danger" : "button primary"}
          onClick={() => pending.answer(true)}
        >
          {pending.confirmLabel}
        </button>
      </div>
    </Modal>
  );
}
