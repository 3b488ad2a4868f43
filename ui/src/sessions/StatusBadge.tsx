// A session's status as a badge; an open lobby stands out.
import { badgeLook, statusText } from "./sessionStatus";
import type { SessionStatus } from "./sessionTypes";

export function StatusBadge({ status }: { status: SessionStatus }) {
  return <span className={`pill session-badge badge-${badgeLook(status)}`}>{statusText(status)}</span>;
}
