// A list that could not be loaded: the reason in words and a way to try again.
import { RefreshCw } from "lucide-react";

export interface LoadFailedProps {
  text: string;
  disabled?: boolean;
  onRetry(): void;
}

export function LoadFailed({ text, disabled, onRetry }: LoadFailedProps) {
  return (
    <div className="load-failed">
      <p>{text}</p>
      <button type="button" className="button secondary" disabled={disabled} onClick={onRetry}>
        <RefreshCw aria-hidden="true" size={16} />
        Erneut versuchen
      </button>
    </div>
  );
}
