// The panel's reads: the session's mix job and its newest mix, issued together.
import type { SupabaseClient } from "@supabase/supabase-js";
import type { MixJob, MixRow } from "./mixTypes";

export interface MixPanelData {
  job: MixJob | null;
  mix: MixRow | null;
}

interface Answer<T> {
  data: T | null;
  error: unknown;
}

const settle = <T>(read: PromiseLike<Answer<unknown>>): Promise<Answer<T>> =>
  Promise.resolve(read).then(
    ({ data, error }) => ({ data: data as T | null, error }),
    (error: unknown) => ({ data: null, error: error ?? new Error("read failed") }),
  );

export async function loadMixPanel(
  client: SupabaseClient,
  session: string,
  jobId: string | null,
): Promise<MixPanelData> {
  const [job, mix] = await Promise.all([
    jobId
      ? settle<MixJob>(
          client.from("jobs").select("status,progress,error_message").eq("id", jobId).maybeSingle(),
        )
      : Promise.resolve<Answer<MixJob>>({ data: null, error: null }),
    settle<MixRow[]>(
      client
        .from("mixes")
        .select("*")
        .eq("session_id", session)
        .order("created_at", { ascending: false })
        .limit(1),
    ),
  ]);
  // The job's failure before the mix's.
  if (job.error) throw job.error;
  if (mix.error) throw mix.error;
  return { job: job.data ?? null, mix: mix.data?.[0] ?? null };
}
