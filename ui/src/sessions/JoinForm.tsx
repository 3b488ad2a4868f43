// Joining the lobby under a display name, while a part is free.
import { Mic } from "lucide-react";
import { useId, type FormEvent } from "react";
import { useBackend } from "../app/BackendContext";
import { lobbyFull } from "./roster";
import { joinSession } from "./sessionActions";
import type { ActionWrapper } from "./Sessions";
import { displayNameMax, type PlayerRow, type SessionRow } from "./sessionTypes";

export interface JoinFormProps {
  session: SessionRow;
  players: PlayerRow[];
  name: string;
  onName(name: string): void;
  busy: boolean;
  act: ActionWrapper;
}

export function JoinForm({ session, players, name, onName, busy, act }: JoinFormProps) {
  const { client } = useBackend();
  const id = useId();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void act(() => joinSession(client, session.id, name).then(() => undefined));
  };
  return (
    <form className="card join-form" onSubmit={submit} aria-label="Mitsingen">
      <div className="field">
        <label htmlFor={`${id}-name`}>Dein Anzeigename</label>
        <input
          id={`${id}-name`}
          required
          maxLength={displayNameMax}
          autoComplete="nickname"
          value={name}
          onChange={(e) => onName(e.target.value)}
        />
      </div>
      <button
        type="submit"
        className="button primary"
        disabled={busy || lobbyFull(players, session.player_count)}
      >
        <Mic aria-hidden="true" size={16} />
        Mitsingen
      </button>
    </form>
  );
}
