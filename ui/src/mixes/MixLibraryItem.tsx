// One mix of the band: title, artist, date and length, and the way to its session.
import { Disc3, Play } from "lucide-react";
import type { MixRow } from "../sessions/reveal/mixTypes";
import { formatDuration, formatMixDate } from "./mixFormat";

export interface MixLibraryItemProps {
  mix: MixRow;
  onOpen(sessionId: string): void;
}

export function MixLibraryItem({ mix, onOpen }: MixLibraryItemProps) {
  return (
    <li className="mix-item">
      <Disc3 aria-hidden="true" size={28} className="mix-item-icon" />
      <div className="mix-item-text">
        <strong>{mix.title}</strong>
        <span>{`${mix.artist} · ${formatMixDate(mix.created_at)} · ${formatDuration(mix.duration_ms)}`}</span>
      </div>
      <button
        type="button"
        className="button secondary"
        aria-label={`Anhören & herunterladen: ${mix.title}`}
        onClick={() => onOpen(mix.session_id)}
      >
        <Play aria-hidden="true" size={16} />
        Anhören &amp; herunterladen
      </button>
    </li>
  );
}
