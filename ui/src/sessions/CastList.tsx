// "Besetzung": one entry per part P1…Pn with its player, detail line, and for the host in the
// lobby a part choice per player.
import { Check } from "lucide-react";
import type { Chart } from "../charts/chartTypes";
import { useBackend } from "../app/BackendContext";
import { castDetail, castEntries, linesOfPart, partsUpTo, type CastEntry } from "./roster";
import { assignSessionPart } from "./sessionActions";
import type { ActionWrapper } from "./Sessions";
import type { PlayerRow, SessionRow } from "./sessionTypes";

export interface CastListProps {
  session: SessionRow;
  players: PlayerRow[];
  handedIn: Map<string, number>;
  chart: Chart | null;
  userId: string;
  isHost: boolean;
  busy: boolean;
  act: ActionWrapper;
}

export function CastList({ session, players, handedIn, chart, userId, isHost, busy, act }: CastListProps) {
  const { client } = useBackend();
  const choosing = isHost && session.status === "lobby";
  const parts = partsUpTo(session.player_count);
  const assign = (player: PlayerRow, part: string) =>
    void act(() => assignSessionPart(client, session.id, player.user_id, part));

  const entry = ({ part, player }: CastEntry) => (
    <li key={part} className={player?.ready ? "cast-entry ready" : "cast-entry"}>
      <span className="part-badge">{part}</span>
      <div className="cast-text">
        <p className="cast-name">
          {player
            ? player.display_name + (player.user_id === userId ? " (du)" : "")
            : "Dein Platz auf der Bühne?"}
        </p>
        <p className="cast-detail">
          {castDetail({
            player,
            status: session.status,
            handedIn: player ? (handedIn.get(player.user_id) ?? 0) : 0,
            lineCount: linesOfPart(chart, part).length,
            isHost: player?.user_id === session.host_id,
          })}
        </p>
      </div>
      {player && choosing ? (
        <select
          aria-label={`Part für ${player.display_name}`}
          value={player.part}
          disabled={busy}
          onChange={(e) => assign(player, e.target.value)}
        >
          {parts.map((choice) => (
            <option key={choice} value={choice}>
              {choice}
            </option>
          ))}
        </select>
      ) : (
        player?.ready && <Check className="ready-mark" aria-label="bereit" size={20} />
      )}
    </li>
  );

  return (
    <section className="card" aria-labelledby="cast-title">
      <h3 id="cast-title">Besetzung</h3>
      <ol className="cast" aria-labelledby="cast-title">
        {castEntries(players, session.player_count).map(entry)}
      </ol>
    </section>
  );
}
