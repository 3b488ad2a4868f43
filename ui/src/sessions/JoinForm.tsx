// Joining the lobby under a display name, while a part is free.
import { Mic } from "lucide-react";
import type { FormEvent } from "react";
import { useBackend } from "../app/BackendContext";
import { DisplayNameField } from "./DisplayNameField";
import { lobbyFull } from "./roster";
import { joinSession } from "./sessionActions";
import type { ActionWrapper } from "./Sessions";
import type { PlayerRow, SessionRow } from "./sessionTypes";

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
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void act(() => joinSession(client, session.id, name));
  };
  return (
    <form className="card join-form" onSubmit={submit} aria-label="Mitsingen">
      <DisplayNameField value={name} onChange={onName} />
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
