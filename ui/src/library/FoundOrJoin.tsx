// Founding a band, or joining one with an invite link or code.
import { useState, type FormEvent } from "react";
import { invitePrefill } from "../accounts/parseInviteToken";
import { Field } from "../ui/Field";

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
          <Field
            label="Bandname"
            name="name"
            type="text"
            required
            maxLength={100}
            placeholder="Zum Beispiel: Die Küchen-Chöre"
            value={name}
            onValue={setName}
          />
          <button type="submit" className="button secondary" disabled={disabled}>
            Gruppe erstellen
          </button>
        </form>
        <form className="form" aria-label="Einladung" onSubmit={join}>
          <h3>Einladung</h3>
          <Field
            label="Einladungslink oder Code"
            name="invite"
            type="text"
            required
            placeholder="Link oder Einladungscode"
            value={invite}
            onValue={setInvite}
          />
          <button type="submit" className="button secondary" disabled={disabled}>
            Gruppe beitreten
          </button>
        </form>
      </div>
    </details>
  );
}
