// The panel's job and newest mix, kept current by the channel "mix-<session>" and a 15 s timer.
// Overlapping loads may finish in any order; the last to finish wins.
import type { SupabaseClient } from "@supabase/supabase-js";
import { useCallback, useEffect, useRef, useState } from "react";
import type { SessionRow } from "../sessionTypes";
import { loadMixPanel, type MixPanelData } from "./mixData";
import { keepCurrent, mixChannelName } from "./mixFeed";
import { mixReloadMs } from "./mixTypes";

export function useMixPanelData(
  client: SupabaseClient,
  session: Pick<SessionRow, "id" | "status" | "mix_job_id">,
  setError: (text: string) => void,
  errorOf: (failure: unknown) => string,
) {
  const [data, setData] = useState<MixPanelData>({ job: null, mix: null });
  const open = useRef(true);
  const { id, status, mix_job_id: jobId } = session;

  const load = useCallback(async () => {
    if (status === "recording") return;
    const next = await loadMixPanel(client, id, jobId);
    if (open.current) setData(next);
  }, [client, id, status, jobId]);

  useEffect(() => {
    open.current = true;
    const loadShowingFailure = () => {
      load().catch((failure: unknown) => {
        if (open.current) setError(errorOf(failure));
      });
    };
    loadShowingFailure();
    const filter = `session_id=eq.${id}`;
    const stop = keepCurrent(
      client,
      mixChannelName(id),
      [
        { table: "jobs", filter },
        { table: "mixes", filter },
      ],
      loadShowingFailure,
      mixReloadMs,
    );
    return () => {
      open.current = false;
      stop();
    };
  }, [client, id, load, setError, errorOf]);

  return { ...data, load };
}
