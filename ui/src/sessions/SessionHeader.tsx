// The session's badge, title, byline and the copy-link button.
import { Copy } from "lucide-react";
import { useBackend } from "../app/BackendContext";
import { sessionLink } from "./sessionLink";
import type { ActionWrapper } from "./Sessions";
import type { SessionRow } from "./sessionTypes";
import { StatusBadge } from "./StatusBadge";

export const linkCopiedNotice =
  "Link kopiert. In Lyrafold unter Sessions in das Feld „Session-Link“ einfügen. Nur eure Band hat Zugriff.";

export function headerLine(session: SessionRow, sourceVersion: number | null): string {
  const artist = session.artist || "Euer Song";
  return `${artist} · ${session.player_count} Stimmen · Chart-Version ${sourceVersion ?? "…"}`;
}

export interface SessionHeaderProps {
  session: SessionRow;
  sourceVersion: number | null;
  act: ActionWrapper;
  setNotice(text: string): void;
}

export function SessionHeader({ session, sourceVersion, act, setNotice }: SessionHeaderProps) {
  const { connection } = useBackend();
  const copy = () =>
    void act(async () => {
      await navigator.clipboard.writeText(sessionLink(connection.url, session.id));
      setNotice(linkCopiedNotice);
    });
  return (
    <section className="card session-header" aria-labelledby="session-title">
      <div>
        <StatusBadge status={session.status} />
        <h3 id="session-title">{session.title}</h3>
        <p className="session-byline">{headerLine(session, sourceVersion)}</p>
      </div>
      <button type="button" className="button secondary" onClick={copy}>
        <Copy aria-hidden="true" size={16} />
        Session-Link kopieren
      </button>
    </section>
  );
}
