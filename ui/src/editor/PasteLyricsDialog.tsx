// "Liedtext einfügen": one text line per sung line; blank lines separate verses.
import { useRef, useState } from "react";
import { Modal } from "../ui/Modal";

export interface PasteLyricsDialogProps {
  onPaste(text: string): Promise<boolean>;
  onClose(): void;
}

export function PasteLyricsDialog({ onPaste, onClose }: PasteLyricsDialogProps) {
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);
  const submit = async () => {
    setBusy(true);
    try {
      if (await onPaste(text)) onClose();
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal title="Liedtext einfügen" onClose={onClose} initialFocus={area} className="paste-lyrics">
      <p className="hint">
        Eine Textzeile pro gesungener Zeile; Leerzeilen trennen Strophen. Die Zeilen werden auf die erkannten
        Gesangszeilen gelegt, die Wörter folgen der Stimme.
      </p>
      <div className="field">
        <label htmlFor="paste-lyrics-text">Liedtext</label>
        <textarea
          id="paste-lyrics-text"
          ref={area}
          rows={14}
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
      </div>
      <div className="line-actions">
        <button
          type="button"
          className="button"
          disabled={busy || text.trim() === ""}
          onClick={() => void submit()}
        >
          {busy ? "Fügt ein …" : "Einfügen"}
        </button>
        <button type="button" className="button secondary" onClick={onClose}>
          Abbrechen
        </button>
      </div>
    </Modal>
  );
}
