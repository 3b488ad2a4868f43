// Asks for the chosen song whether its chart lacks text; answers for an earlier choice are dropped.
import type { SupabaseClient } from "@supabase/supabase-js";
import { useEffect, useState } from "react";
import { songLacksLyrics } from "./songLyrics";

export function useLyricsMissing(client: SupabaseClient, songId: string): boolean {
  const [missing, setMissing] = useState(false);
  useEffect(() => {
    let current = true;
    setMissing(false);
    if (songId === "") return;
    songLacksLyrics(client, songId).then(
      (answer) => {
        if (current) setMissing(answer);
      },
      // The hint is a courtesy: a failed look-up shows nothing rather than an error.
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [client, songId]);
  return missing;
}
