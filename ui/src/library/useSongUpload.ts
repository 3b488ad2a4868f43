// The running song upload: its progress, pause, and the hold it puts on navigation and closing.
import { useCallback, useEffect, useRef, useState } from "react";
import { useAppState } from "../app/appState";
import type { Backend } from "../app/BackendContext";
import type { Busy } from "../app/useBusy";
import type { ResumableUpload } from "../lib/resumableUpload";
import { uploadPausedText } from "../lib/uploadErrors";
import { songUploadedText, uploadSong, type SongUploadForm } from "./songUpload";

export interface SongUpload {
  uploading: boolean;
  progress: number;
  /** Resolves true when the song was uploaded (the form may then be emptied). */
  submit(form: SongUploadForm): Promise<boolean>;
  pause(): void;
}

interface Running {
  signal: AbortController;
  upload: ResumableUpload | null;
}

// While a song uploads, the window's close guard asks first; leaving the screen pauses it.
function holdApp(hold: boolean) {
  useAppState.getState().setSongUploading(hold);
}

function stop(running: Running | null) {
  running?.signal.abort(uploadPausedText);
  running?.upload?.cancel();
}

export function useSongUpload(
  backend: Pick<Backend, "client" | "connection">,
  band: string,
  library: Busy,
  reload: () => Promise<void>,
): SongUpload {
  const [uploading, setUploading] = useState(false);
  const [progress, setProgress] = useState(0);
  const running = useRef<Running | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (running.current) {
        stop(running.current);
        holdApp(false);
      }
    };
  }, []);

  const { client, connection } = backend;
  const submit = useCallback(
    (form: SongUploadForm) =>
      library.run(async () => {
        const current: Running = { signal: new AbortController(), upload: null };
        running.current = current;
        setUploading(true);
        setProgress(0);
        holdApp(true);
        try {
          const transfer = await import("./songTransfer");
          await uploadSong(band, form, current.signal.signal, {
            rpc: (name, args) => client.rpc(name, args),
            digest: transfer.songFileDigest,
            upload: (path, file, digest) =>
              transfer.startResumableUpload(client, connection, "songs", path, file, digest, (percent) => {
                if (mounted.current && running.current === current) setProgress(percent);
              }),
            track: (upload) => {
              current.upload = upload;
            },
          });
          if (!mounted.current) return;
          library.setNotice(songUploadedText);
          await reload();
        } finally {
          if (running.current === current) {
            running.current = null;
            holdApp(false);
            if (mounted.current) setUploading(false);
          }
        }
      }),
    [band, client, connection, library, reload],
  );

  const pause = useCallback(() => stop(running.current), []);
  return { uploading, progress, submit, pause };
}
