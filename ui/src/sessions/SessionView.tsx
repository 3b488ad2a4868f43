// One session: header, join form, cast, lobby controls, the studio and mix places, the
// member's own lines, and leaving or cancelling.
import { ArrowLeft } from "lucide-react";
import { useAppState } from "../app/appState";
import { useBackend } from "../app/BackendContext";
import { CastList } from "./CastList";
import { JoinForm } from "./JoinForm";
import { LeaveOrCancel } from "./LeaveOrCancel";
import { LobbyControls } from "./LobbyControls";
import { OwnLines } from "./OwnLines";
import { MixPanel } from "./reveal/MixPanel";
import { RecordingStudio } from "./studio/RecordingStudio";
import type { SessionChart } from "./sessionData";
import { SessionHeader } from "./SessionHeader";
import type { ActionWrapper } from "./Sessions";
import { hasSeparatedVoice } from "../library/songVoice";
import type { PlayerRow, ReadySong, SessionRow } from "./sessionTypes";

export const notInBandError = "Diese Session ist nicht in deiner ausgewählten Gruppe verfügbar.";

export interface SessionViewProps {
  session: SessionRow | undefined;
  // The session's song, where the list of ready songs holds it.
  song: ReadySong | undefined;
  players: PlayerRow[];
  handedIn: Map<string, number>;
  chart: SessionChart | null;
  busy: boolean;
  name: string;
  onName(name: string): void;
  act: ActionWrapper;
  setNotice(text: string): void;
}

function BackToList() {
  return (
    <button
      type="button"
      className="button ghost back"
      onClick={() => useAppState.getState().openSession("")}
    >
      <ArrowLeft aria-hidden="true" size={16} />
      Alle Sessions
    </button>
  );
}

export function SessionView({
  session,
  song,
  players,
  handedIn,
  chart,
  busy,
  name,
  onName,
  act,
  setNotice,
}: SessionViewProps) {
  const { user } = useBackend();
  if (!session) {
    return (
      <>
        <BackToList />
        <p role="alert" className="alert">
          {notInBandError}
        </p>
      </>
    );
  }
  const me = players.find((player) => player.user_id === user.id) ?? null;
  const isHost = session.host_id === user.id;
  const lobby = session.status === "lobby";
  const panelKey = `${user.id}:${session.id}`;
  return (
    <div className="session-view">
      <BackToList />
      <SessionHeader
        session={session}
        sourceVersion={chart?.sourceVersion ?? null}
        act={act}
        setNotice={setNotice}
      />
      {lobby && !me && (
        <JoinForm session={session} players={players} name={name} onName={onName} busy={busy} act={act} />
      )}
      <CastList
        session={session}
        players={players}
        handedIn={handedIn}
        chart={chart?.chart ?? null}
        userId={user.id}
        isHost={isHost}
        busy={busy}
        act={act}
      />
      {lobby && (
        <LobbyControls session={session} players={players} me={me} isHost={isHost} busy={busy} act={act} />
      )}
      {chart && me && session.status === "recording" && (
        <RecordingStudio key={`studio:${panelKey}`} session={session} me={me} chart={chart.chart} />
      )}
      {chart && ["recording", "mixing", "done"].includes(session.status) && (
        <MixPanel
          key={`mix:${panelKey}`}
          session={session}
          players={players}
          lines={chart.chart.lines}
          voiceSeparated={!song || hasSeparatedVoice(song)}
        />
      )}
      {chart && me && <OwnLines chart={chart.chart} part={me.part} />}
      <LeaveOrCancel session={session} me={me} isHost={isHost} busy={busy} act={act} />
    </div>
  );
}
