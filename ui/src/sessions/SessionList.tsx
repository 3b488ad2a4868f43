// The band's sessions, newest first; cancelled ones are left out.
import { listedSessions } from "./sessionOrder";
import { sessionListLine } from "./sessionStatus";
import type { SessionRow } from "./sessionTypes";

export interface SessionListProps {
  sessions: SessionRow[];
  onOpen(id: string): void;
}

export function SessionList({ sessions, onOpen }: SessionListProps) {
  const listed = listedSessions(sessions);
  return (
    <section className="card" aria-labelledby="session-list-title">
      <h3 id="session-list-title">Eure Sessions</h3>
      {listed.length === 0 ? (
        <p className="hint">Eure erste gemeinsame Runde wartet noch auf euch.</p>
      ) : (
        <ul className="session-list">
          {listed.map((session) => (
            <li key={session.id} className="session-item">
              <div>
                <h4 className="session-item-title">{session.title}</h4>
                <p className="session-item-line">{sessionListLine(session.player_count, session.status)}</p>
              </div>
              <button
                type="button"
                className="button secondary"
                aria-label={`Session öffnen: ${session.title}`}
                onClick={() => onOpen(session.id)}
              >
                Session öffnen
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
