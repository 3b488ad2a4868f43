import { Copy } from "lucide-react";
import { useId } from "react";

export interface InviteBoxProps {
  link: string;
  onCopy(): void;
}

export function InviteBox({ link, onCopy }: InviteBoxProps) {
  const id = useId();
  return (
    <div className="invite-box">
      <label htmlFor={id}>Einladungslink – 7 Tage gültig, ersetzt den vorherigen</label>
      <div className="invite-row">
        <input id={id} type="text" readOnly value={link} onFocus={(event) => event.target.select()} />
        <button type="button" className="button secondary" onClick={onCopy}>
          <Copy aria-hidden="true" size={16} />
          Kopieren
        </button>
      </div>
    </div>
  );
}
