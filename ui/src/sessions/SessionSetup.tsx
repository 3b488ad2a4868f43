// The list face: a new session, a session from a pasted link, and the band's sessions.
import { useState } from "react";
import { useAppState } from "../app/appState";
import { useBackend } from "../app/BackendContext";
import { CreateSessionForm } from "./CreateSessionForm";
import { OpenLinkForm } from "./OpenLinkForm";
import { createSession } from "./sessionActions";
import { SessionList } from "./SessionList";
import type { ReadySong, SessionRow } from "./sessionTypes";
import type { ActionWrapper } from "./Sessions";
import { useLyricsMissing } from "./useLyricsMissing";

export const noReadySongError = "Bitte einen bereiten Song wählen.";

export interface SessionSetupProps {
  initialSongId: string;
  sessions: SessionRow[];
  songs: ReadySong[];
  busy: boolean;
  name: string;
  onName(name: string): void;
  act: ActionWrapper;
  setError(text: string): void;
}

export function SessionSetup({
  initialSongId,
  sessions,
  songs,
  busy,
  name,
  onName,
  act,
  setError,
}: SessionSetupProps) {
  const { client } = useBackend();
  const [songId, setSongId] = useState(initialSongId);
  const [voices, setVoices] = useState(2);
  const lyricsMissing = useLyricsMissing(client, songId);

  const create = () =>
    void act(async () => {
      const song = songs.find((candidate) => candidate.id === songId);
      if (!song) throw new Error(noReadySongError);
      const id = await createSession(client, song, voices, name);
      useAppState.getState().openSession(id);
    });
  const open = (id: string) => {
    setError("");
    useAppState.getState().openSession(id);
  };

  return (
    <>
      <div className="session-forms">
        <CreateSessionForm
          songs={songs}
          songId={songId}
          onSong={setSongId}
          voices={voices}
          onVoices={setVoices}
          name={name}
          onName={onName}
          busy={busy}
          onCreate={create}
          lyricsMissing={lyricsMissing}
        />
        <OpenLinkForm onOpen={open} onInvalid={setError} />
      </div>
      <SessionList sessions={sessions} onOpen={open} />
    </>
  );
}
