// The selected band's songs and jobs, kept current by the realtime channel and a 15 s reload.
import type { SupabaseClient } from "@supabase/supabase-js";
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../app/errorText";
import { keepUnchangedRows } from "./keepUnchangedRows";
import { readLibrary, type LibraryData } from "./libraryData";
import { connectingText, offlineText, watchLibrary } from "./libraryFeed";

export const libraryReloadMs = 15_000;

const empty: LibraryData = { songs: [], jobs: [] };

// Loading until the band's first answer; failed when that answer was an error.
export type LoadState = "loading" | "failed" | "ready";

export interface Library extends LibraryData {
  connection: string;
  state: LoadState;
  /** Reloads the current band; rejects with the failure (a stale result is dropped silently). */
  reload(): Promise<void>;
}

export function useLibrary(client: SupabaseClient, band: string, setError: (text: string) => void): Library {
  const [data, setData] = useState<LibraryData>(empty);
  const [connection, setConnection] = useState(connectingText);
  const [state, setState] = useState<LoadState>("loading");
  const generation = useRef(0);
  const bandRef = useRef(band);
  bandRef.current = band;

  const reload = useCallback(async () => {
    const started = generation.current;
    const current = bandRef.current;
    if (!current) return;
    setState((was) => (was === "failed" ? "loading" : was));
    let loaded: LibraryData;
    try {
      loaded = await readLibrary(client, current);
    } catch (failure) {
      if (generation.current !== started) return;
      setState((was) => (was === "ready" ? was : "failed"));
      throw failure;
    }
    if (generation.current !== started) return;
    setState("ready");
    setData((current) => {
      const songs = keepUnchangedRows(current.songs, loaded.songs);
      const jobs = keepUnchangedRows(current.jobs, loaded.jobs);
      return songs === current.songs && jobs === current.jobs ? current : { songs, jobs };
    });
  }, [client]);

  useEffect(() => {
    generation.current += 1;
    setData(empty);
    setState("loading");
    setConnection(connectingText);
    if (!band) return;
    const reloadShowingErrors = () => {
      reload().catch((failure: unknown) => setError(errorText(failure)));
    };
    reloadShowingErrors();
    const stop = watchLibrary(client, band, { reload: reloadShowingErrors, status: setConnection });
    const timer = setInterval(() => {
      reload().catch(() => setConnection(offlineText));
    }, libraryReloadMs);
    return () => {
      generation.current += 1;
      clearInterval(timer);
      stop();
    };
  }, [client, band, reload, setError]);

  return { ...data, connection, state, reload };
}
