// The lobby's buttons: readiness for players, shuffling and releasing the recording for the host.
import { Play, Shuffle } from "lucide-react";
import { useId } from "react";
import { useBackend } from "../app/BackendContext";
import { describedBy, DisabledReason } from "../ui/DisabledReason";
import { mayStartRecording, startRecordingHint } from "./roster";
import { setSessionReady, shuffleSessionParts, startSession } from "./sessionActions";
import type { ActionWrapper } from "./Sessions";
import type { PlayerRow, SessionRow } from "./sessionTypes";

export interface LobbyControlsProps {
  session: SessionRow;
  players: PlayerRow[];
  me: PlayerRow | null;
  isHost: boolean;
  busy: boolean;
  act: ActionWrapper;
}

export function LobbyControls({ session, players, me, isHost, busy, act }: LobbyControlsProps) {
  const { client } = useBackend();
  const run = (call: () => Promise<unknown>) => void act(call);
  const reasonId = useId();
  const startReason = isHost ? startRecordingHint(players, session.player_count) : "";
  return (
    <section className="card lobby-controls" aria-label="Lobby">
      <div className="lobby-buttons">
        {me && (
          <button
            type="button"
            className={me.ready ? "button secondary" : "button primary"}
            disabled={busy}
            onClick={() =>
              run(() => setSessionReady(client, session.id, !me.ready, session.assignment_version))
            }
          >
            {me.ready ? "Doch noch nicht bereit" : "Ich bin bereit"}
          </button>
        )}
        {isHost && (
          <>
            <button
              type="button"
              className="button secondary"
              disabled={busy || players.length < 2}
              onClick={() => run(() => shuffleSessionParts(client, session.id))}
            >
              <Shuffle aria-hidden="true" size={16} />
              Parts auslosen
            </button>
            <button
              type="button"
              className="button primary"
              disabled={busy || !mayStartRecording(players, session.player_count)}
              aria-describedby={describedBy(reasonId, startReason)}
              onClick={() => run(() => startSession(client, session.id))}
            >
              <Play aria-hidden="true" size={16} />
              Aufnahme freigeben
            </button>
          </>
        )}
      </div>
      <DisabledReason id={reasonId} reason={startReason} />
      <p className="hint">Neue Part-Zuordnungen setzen den Bereit-Status aller Stimmen zurück.</p>
    </section>
  );
}
