// The native commands the editor uses for listening: the engine's "listen" mode over the
// instrumental (and the separated voice as guide), prepared through the download cache.
import type { BackendClient } from "../lib/backendClient";
import { invoke } from "../lib/native";

export interface ListenStatus {
  running: boolean;
  phase: string;
  positionMs: number;
  error: string;
}

export interface ListenSources {
  instrumental: string;
  guide: string | null;
}

export interface ListenSettings {
  userId: string;
  songId: string;
  /** 0 to 1. */
  instrumentalGain: number;
  /** 0 to 0.5, as the engine allows for a guide. */
  guideGain: number;
}

// The engine refuses runs that end later than this.
export const listenEndLimitMs = 363_000;
export const signedStemSeconds = 300;

export function listenRequest(
  sources: ListenSources,
  settings: ListenSettings,
  startMs: number,
  endMs: number,
) {
  return {
    mode: "listen",
    source: sources.instrumental,
    guide: sources.guide,
    guideGain: sources.guide ? settings.guideGain : 0,
    sourceGain: settings.instrumentalGain,
    input: null,
    output: null,
    startMs: Math.max(0, Math.round(startMs)),
    endMs: Math.min(listenEndLimitMs, Math.round(endMs)),
    delayMs: 0,
    scheduled: false,
    latencyMs: 0,
    userId: settings.userId,
    // The engine names every run after a session; a song's listening run takes the song's id.
    sessionId: settings.songId,
    lines: [],
  };
}

async function signStem(client: BackendClient, path: string): Promise<string> {
  const { data, error } = await client.storage.from("stems").createSignedUrl(path, signedStemSeconds);
  if (error) throw error;
  return data.signedUrl;
}

export async function prepareSources(
  client: BackendClient,
  songId: string,
  origin: string,
): Promise<ListenSources> {
  const { data, error } = await client
    .from("songs")
    .select("instrumental_path,vocals_path")
    .eq("id", songId)
    .single();
  if (error) throw error;
  const row = data as { instrumental_path: string | null; vocals_path: string | null };
  if (!row.instrumental_path) throw new Error("Die Begleitspur ist noch nicht bereit.");
  const instrumental = await invoke<string>("audio_prepare", {
    url: await signStem(client, row.instrumental_path),
    origin,
  });
  const guide = row.vocals_path
    ? await invoke<string>("audio_prepare", { url: await signStem(client, row.vocals_path), origin })
    : null;
  return { instrumental, guide };
}

export const audioStatus = () => invoke<ListenStatus>("audio_status");
export const audioStop = () => invoke<null>("audio_stop");
export const audioRelease = (id: string) => invoke<null>("audio_release", { id });
export const audioDevices = () => invoke<{ defaultOutput: string | null }>("audio_devices");

export async function startListening(
  sources: ListenSources,
  settings: ListenSettings,
  startMs: number,
  endMs: number,
): Promise<void> {
  await audioStop();
  await invoke<null>("audio_start", { request: listenRequest(sources, settings, startMs, endMs) });
}

// The stored calibration of the default output: the latency offset of any device pair with it.
export function storedOutputLatency(storage: Storage, output: string | null): number {
  const suffix = `.${output ?? "default"}`;
  for (let i = 0; i < storage.length; i += 1) {
    const key = storage.key(i) ?? "";
    if (!key.startsWith("lyrafold.latency.") || !key.endsWith(suffix)) continue;
    const value = Number(storage.getItem(key));
    if (Number.isFinite(value) && Math.abs(value) <= 2000) return value;
  }
  return 0;
}
