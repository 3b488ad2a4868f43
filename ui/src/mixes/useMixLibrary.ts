// The band's mixes, newest first, kept current by the channel "mix-library-<band>" and a 15 s
// timer. A later successful load leaves an earlier error in place until the band changes.
import type { SupabaseClient } from "@supabase/supabase-js";
import { useEffect, useState } from "react";
import { errorText } from "../app/errorText";
import { keepCurrent, mixLibraryChannelName } from "../sessions/reveal/mixFeed";
import { mixReloadMs, type MixRow } from "../sessions/reveal/mixTypes";

export const mixLibraryLimit = 100;

export interface MixLibraryState {
  mixes: MixRow[];
  loading: boolean;
  error: string;
}

export function useMixLibrary(client: SupabaseClient, band: string): MixLibraryState {
  const [state, setState] = useState<MixLibraryState>({ mixes: [], loading: true, error: "" });

  useEffect(() => {
    setState({ mixes: [], loading: band !== "", error: "" });
    if (!band) return;
    let dead = false;
    const load = async () => {
      const { data, error } = await client
        .from("mixes")
        .select("*")
        .eq("group_id", band)
        .order("created_at", { ascending: false })
        .limit(mixLibraryLimit)
        .then(
          (answer) => answer,
          (failure: unknown) => ({ data: null, error: failure }),
        );
      if (dead) return;
      setState((old) =>
        error
          ? { ...old, loading: false, error: errorText(error) }
          : { ...old, loading: false, mixes: (data ?? []) as MixRow[] },
      );
    };
    void load();
    const stop = keepCurrent(
      client,
      mixLibraryChannelName(band),
      [{ table: "mixes", filter: `group_id=eq.${band}` }],
      () => void load(),
      mixReloadMs,
    );
    return () => {
      dead = true;
      stop();
    };
  }, [client, band]);

  return state;
}
