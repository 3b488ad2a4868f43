// Founding a band, or joining one with an invite link or code.
import { useId, useState, type FormEvent } from "react";
import { invitePrefill } from "../accounts/parseInviteToken";

export interface FoundOrJoinProps {
  open: boolean;
  onToggle(open: boolean): void;
  disabled: boolean;
  onFound(name: string): Promise<boolean>;
  onJoin(invite: string): Promise<boolean>;
}

export function FoundOrJoin({ open, onToggle, disabled, onFound, onJoin }: FoundOrJoinProps) {
  const [name, setName] = useState("");
  const [invite, setInvite] = useState(() => invitePrefill(window.location));
  const ids = { name: useId(), invite: useId() };

  const found = async (event: FormEvent) => {
    event.preventDefault();
    if (await onFound(name)) setName("");
  };
  const join = async (event: FormEvent) => {
    event.preventDefault();
    if (await onJoin(invite)) setInvite("");
  };

  return (
    <details className="found-join" open={open} onToggle={(event) => onToggle(event.currentTarget.open)}>
      <summary>Gruppe erstellen oder beitreten</summary>
      <div className="found-join-forms">
        <form className="form" aria-label="Neue Band" onSubmit={found}>
          <h3>Neue Band</h3>
          <div className="field">
            <label htmlFor={ids.name}>Bandname</label>
            <input
              id={ids.name}
              name="name"
              type="text"
              required
              maxLength={100}
              placeholder="Zum Beispiel: Die Küchen-Chöre"
              value={name}
              onChange={(event) => setName(event.target.value)}
            />
          </div>
          <button type="submit" className="button secondary" disabled={disabled}>
            Gruppe erstellen
          </button>
        </form>
        <form className="form" aria-label="Einladung" onSubmit={join}>
          <h3>Einladung</h3>
          <div className="field">
            <label htmlFor={ids.invite}>Einladungslink oder Code</label>
            <input
              id={ids.invite}
              name="invite"
              type="text"
              required
              placeholder="Link oder Einladungscode"
              value={invite}
              onChange={(event) => setInvite(event.target.value)}
            />
          </div>
          <button type="submit" className="button secondary" disabled={disabled}>
            Gruppe beitreten
          </button>
        </form>
      </div>
    </details>
  );
}
