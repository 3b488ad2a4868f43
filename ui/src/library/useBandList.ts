// The band list of the library: loaded when the library opens and whenever the selected band
// changes; a selection that is not among the bands moves to the first band (or to none).
import { useCallback, useEffect, useRef, useState } from "react";
import { useAppState } from "../app/appState";
import { errorText } from "../app/errorText";
import type { BackendClient } from "../lib/backendClient";
import { loadBands, type Band } from "./bands";

export interface BandList {
  bands: Band[];
  loading: boolean;
  loaded: boolean;
  // The load failed before any list arrived: the screen offers a retry instead of waiting.
  failed: boolean;
  reload(): Promise<void>;
}

export function useBandList(client: BackendClient, setError: (error: string) => void): BandList {
  const groupId = useAppState((state) => state.groupId);
  const [bands, setBands] = useState<Band[]>([]);
  const [loading, setLoading] = useState(true);
  const [loaded, setLoaded] = useState(false);
  const [failed, setFailed] = useState(false);
  // Only the newest load may write; a screen that has gone takes nothing.
  const generation = useRef(0);
  useEffect(
    () => () => {
      generation.current += 1;
    },
    [],
  );

  const reload = useCallback(async () => {
    const mine = ++generation.current;
    setLoading(true);
    setFailed(false);
    try {
      const list = await loadBands(client);
      if (mine !== generation.current) return;
      setBands(list);
      const state = useAppState.getState();
      if (!list.some((band) => band.id === state.groupId)) state.setGroupId(list[0]?.id ?? "");
      setLoaded(true);
    } catch (failure) {
      if (mine !== generation.current) return;
      setError(errorText(failure));
      setFailed(true);
    } finally {
      if (mine === generation.current) setLoading(false);
    }
  }, [client, setError]);

  useEffect(() => {
    void reload();
  }, [reload, groupId]);

  return { bands, loading, loaded, failed, reload };
}
