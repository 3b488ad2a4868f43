// The mix job's progress while the session is in mixing; a failed job offers the host a retry.
import { Sparkles } from "lucide-react";
import type { MixJob } from "./mixTypes";

export interface MixProgressProps {
  job: MixJob | null;
  isHost: boolean;
  busy: boolean;
  onRetry(): void;
  onCancel(): void;
}

export const mixWorkingText =
  "Entrauschen, Stimmen bearbeiten und mischen. Du kannst die App schließen und später zurückkommen.";

export function MixProgress({ job, isHost, busy, onRetry, onCancel }: MixProgressProps) {
  const failed = job?.status === "failed";
  const progress = job?.progress ?? 0;
  return (
    <div className="mix-progress">
      <Sparkles aria-hidden="true" size={28} className="mix-progress-icon" />
      <h3>{failed ? "Der Mix braucht einen neuen Versuch" : "Euer Song nimmt Form an"}</h3>
      <p>{job?.error_message || mixWorkingText}</p>
      <progress aria-label="Fortschritt eures Mixes" max={100} value={progress} />
      <p className="mix-progress-line">
        {`${progress} % · ${job?.status === "queued" ? "Warteschlange" : "Verarbeitung"}`}
      </p>
      {isHost && failed && (
        <div className="mix-actions">
          <button type="button" className="button primary" disabled={busy} onClick={onRetry}>
            Erneut versuchen
          </button>
          <button type="button" className="button danger" disabled={busy} onClick={onCancel}>
            Mix absagen
          </button>
        </div>
      )}
    </div>
  );
}
