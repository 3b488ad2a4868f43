// The host cancels the session (after asking) and stays on it; any other player leaves the
// lobby and returns to the list.
import { useAppState } from "../app/appState";
import { useBackend } from "../app/BackendContext";
import { askConfirm } from "../ui/confirmQuestion";
import { cancelSession, leaveSession } from "./sessionActions";
import type { ActionWrapper } from "./Sessions";
import type { PlayerRow, SessionRow } from "./sessionTypes";

export const cancelQuestion =
  "Diese Session für alle absagen? Neue Aufnahmen sind danach nicht mehr möglich.";

export interface LeaveOrCancelProps {
  session: SessionRow;
  me: PlayerRow | null;
  isHost: boolean;
  busy: boolean;
  act: ActionWrapper;
}

export function LeaveOrCancel({ session, me, isHost, busy, act }: LeaveOrCancelProps) {
  const { client } = useBackend();
  const lobby = session.status === "lobby";
  if (isHost && (lobby || session.status === "recording")) {
    const cancel = async () => {
      if (!(await askConfirm(cancelQuestion, { confirmLabel: "Session absagen", danger: true }))) return;
      void act(() => cancelSession(client, session.id));
    };
    return (
      <div className="session-exit">
        <button type="button" className="button danger" disabled={busy} onClick={() => void cancel()}>
          Session absagen
        </button>
      </div>
    );
  }
  if (!isHost && me && lobby) {
    const leave = () =>
      void act(async () => {
        await leaveSession(client, session.id);
        useAppState.getState().openSession("");
      });
    return (
      <div className="session-exit">
        <button type="button" className="button ghost" disabled={busy} onClick={leave}>
          Lobby verlassen
        </button>
      </div>
    );
  }
  return null;
}
