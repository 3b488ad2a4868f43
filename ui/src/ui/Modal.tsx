// A modal dialog: labelled by its heading, keeps the keyboard inside, closes on Escape and gives
// the focus back to where it was when it opened.
import { useEffect, useId, useRef, type ReactNode, type RefObject } from "react";

export interface ModalProps {
  title: string;
  onClose(): void;
  // The control that has the focus when the dialog opens (else the first focusable one).
  initialFocus?: RefObject<HTMLElement | null>;
  // The control that gets the focus back on closing (else whatever had it on opening).
  returnFocus?: RefObject<HTMLElement | null>;
  className?: string;
  children: ReactNode;
}

const focusable =
  'button:not([disabled]), [href], input:not([disabled]), select, textarea, summary, [tabindex]:not([tabindex="-1"])';

function trapTab(event: KeyboardEvent, dialog: HTMLElement): void {
  const items = Array.from(dialog.querySelectorAll<HTMLElement>(focusable));
  const first = items[0];
  const last = items[items.length - 1];
  if (!first || !last) return;
  if (event.shiftKey && document.activeElement === first) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && document.activeElement === last) {
    event.preventDefault();
    first.focus();
  }
}

export function Modal({ title, onClose, initialFocus, returnFocus, className, children }: ModalProps) {
  const titleId = useId();
  const dialogRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const dialog = dialogRef.current;
    const start = initialFocus?.current ?? dialog?.querySelector<HTMLElement>(focusable) ?? dialog;
    start?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        closeRef.current();
      } else if (event.key === "Tab" && dialog) {
        trapTab(event, dialog);
      }
    };
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      (returnFocus?.current ?? opener)?.focus();
    };
  }, [initialFocus, returnFocus]);

  return (
    <div className="modal-backdrop">
      <div
        ref={dialogRef}
        className={className ? `modal ${className}` : "modal"}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
      >
        <h2 id={titleId} className="modal-title">
          {title}
        </h2>
        {children}
      </div>
    </div>
  );
}
