// Saving the mix as WAV or MP3 through the player's cache.
import { Download } from "lucide-react";

export type MixFormat = "wav" | "mp3";

export interface MixDownloadsProps {
  busy: boolean;
  onDownload(format: MixFormat): void;
}

export function MixDownloads({ busy, onDownload }: MixDownloadsProps) {
  return (
    <div className="mix-actions">
      {(["wav", "mp3"] as const).map((format) => (
        <button
          key={format}
          type="button"
          className="button secondary"
          disabled={busy}
          onClick={() => onDownload(format)}
        >
          <Download aria-hidden="true" size={16} />
          {`${format.toUpperCase()} herunterladen`}
        </button>
      ))}
    </div>
  );
}
