import { Disc3, Library, Settings, Users, type LucideIcon } from "lucide-react";
import { useAppState, type Page } from "./appState";

const entries: ReadonlyArray<readonly [Page, string, LucideIcon]> = [
  ["library", "Songbibliothek", Library],
  ["sessions", "Sessions", Users],
  ["mixes", "Eure Mixe", Disc3],
  ["setup", "Einrichtung", Settings],
];

export interface SidebarProps {
  email: string | null;
}

export function Sidebar({ email }: SidebarProps) {
  const page = useAppState((state) => state.page);
  const setPage = useAppState((state) => state.setPage);
  return (
    <aside className="sidebar">
      <div className="sidebar-who">
        {email !== null ? (
          <>
            <p className="sidebar-title">Deine Band. Euer Sound.</p>
            <p className="sidebar-email">{email}</p>
          </>
        ) : (
          <p className="sidebar-title">Dein Platz ist noch frei.</p>
        )}
      </div>
      <nav aria-label="Hauptnavigation">
        <ul className="nav-list">
          {entries.map(([target, label, Icon]) => (
            <li key={target}>
              <button
                type="button"
                className="nav-entry"
                aria-current={page === target ? "page" : undefined}
                onClick={() => setPage(target)}
              >
                <Icon aria-hidden="true" size={18} />
                {label}
              </button>
            </li>
          ))}
        </ul>
      </nav>
      <section className="sidebar-note" aria-labelledby="sidebar-note-title">
        <h2 id="sidebar-note-title">Jeder auf seine Weise.</h2>
        <p>
          Ihr verteilt die Zeilen. Jeder singt seine Parts in Ruhe. Gemeinsam hört ihr euren fertigen Song.
        </p>
      </section>
      <p className="sidebar-platforms">Für macOS &amp; Windows</p>
    </aside>
  );
}
