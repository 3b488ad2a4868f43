// The sessions screen, loaded on demand: the list face (create, open by link, the band's
// sessions) or, with a session open, the session view.
import { useCallback, useState } from "react";
import { useAppState } from "../app/appState";
import { useBackend } from "../app/BackendContext";
import { useBusy } from "../app/useBusy";
import { StatusLines } from "../ui/StatusLines";
import { NoBand } from "./NoBand";
import { SessionSetup } from "./SessionSetup";
import "./sessions.css";
import { SessionView } from "./SessionView";
import { useSessionPage } from "./useSessionPage";

export type ActionWrapper = (action: () => Promise<unknown>) => Promise<boolean>;

export default function Sessions() {
  const { client } = useBackend();
  const groupId = useAppState((state) => state.groupId);
  const sessionId = useAppState((state) => state.sessionId);
  const songId = useAppState((state) => state.songId);
  const screen = useBusy();
  const page = useSessionPage(client, groupId, sessionId, screen.setError);
  // One name for the create and the join form.
  const [name, setName] = useState("");
  const { run } = screen;
  const { load } = page;
  const act = useCallback<ActionWrapper>(
    (action) =>
      run(async () => {
        await action();
        await load();
      }),
    [run, load],
  );

  return (
    <div className="sessions">
      <div className="sessions-title">
        <h2>{sessionId ? "Eure Besetzung" : "Eure nächsten Auftritte"}</h2>
        {groupId && <span className="pill live-status">{page.connection}</span>}
      </div>
      <StatusLines error={screen.error} notice={screen.notice} />
      {!groupId ? (
        <NoBand />
      ) : page.loading ? (
        <p role="status" className="notice">
          Sessions werden geladen …
        </p>
      ) : sessionId ? (
        <SessionView
          session={page.data.sessions.find((session) => session.id === sessionId)}
          song={page.data.songs.find(
            (song) => song.id === page.data.sessions.find((session) => session.id === sessionId)?.song_id,
          )}
          players={page.data.players}
          handedIn={page.data.handedIn}
          chart={page.chart}
          busy={screen.busy}
          name={name}
          onName={setName}
          act={act}
          setNotice={screen.setNotice}
        />
      ) : (
        <SessionSetup
          initialSongId={songId}
          sessions={page.data.sessions}
          songs={page.data.songs}
          busy={screen.busy}
          name={name}
          onName={setName}
          act={act}
          setError={screen.setError}
        />
      )}
    </div>
  );
}
