// The selected band's part of the library: the upload panel and the setlist.
import { useMemo } from "react";
import { useAppState } from "../app/appState";
import { useBackend } from "../app/BackendContext";
import type { Busy } from "../app/useBusy";
import type { Library } from "./useLibrary";
import type { SongUpload } from "./useSongUpload";
import { chartEditorReady, sessionSetupReady } from "./screensReady";
import { askConfirm } from "../ui/confirmQuestion";
import { discardSongUpload, removeSong, removeSongQuestion, retrySongProcessing } from "./songActions";
import { SongList } from "./SongList";
import type { SongActions } from "./SongItem";
import type { SongRow } from "./songRows";
import { UploadPanel } from "./UploadPanel";

export interface SongLibraryProps {
  library: Busy;
  songs: Library;
  upload: SongUpload;
  ownsBand: boolean;
}

export function SongLibrary({ library, songs, upload, ownsBand }: SongLibraryProps) {
  const { client, user } = useBackend();
  const { run } = library;
  const { reload } = songs;
  const actions = useMemo<SongActions>(() => {
    // Through the busy wrapper; the list is read again once the backend has agreed.
    const thenReload =
      (change: (backend: typeof client, song: SongRow) => Promise<void>) => (song: SongRow) =>
        void run(async () => {
          await change(client, song);
          await reload();
        });
    return {
      discard: thenReload(discardSongUpload),
      retry: thenReload(retrySongProcessing),
      remove: (song) =>
        void askConfirm(removeSongQuestion, { confirmLabel: "Entfernen", danger: true }).then(
          (yes) => yes && thenReload(removeSong)(song),
        ),
      sing: (song) => useAppState.getState().openSessionSetup(song.id),
      edit: (song) => useAppState.getState().openChart(song.id),
    };
  }, [client, run, reload]);

  return (
    <>
      <UploadPanel
        busy={library.busy}
        uploading={upload.uploading}
        progress={upload.progress}
        onSubmit={upload.submit}
        onPause={upload.pause}
      />
      <SongList
        songs={songs.songs}
        jobs={songs.jobs}
        state={songs.state}
        userId={user.id}
        busy={library.busy}
        uploading={upload.uploading}
        actions={actions}
        offerSing={sessionSetupReady}
        offerEdit={chartEditorReady}
        ownsBand={ownsBand}
        onRefresh={() => void run(reload)}
      />
    </>
  );
}
