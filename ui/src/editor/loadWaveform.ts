// The instrumental's waveform ("waveform.json" beside it in "stems"), checked before it is drawn.
import type { BackendClient } from "../lib/backendClient";
import type { EditorSongRow } from "./loadChartForEditing";

export interface WaveformDocument {
  duration: number;
  peaks: number[][];
}

export const waveformNotReady = "Die Wellenform ist noch nicht bereit.";
export const waveformUnavailable =
  "Wellenform noch nicht verfügbar. Text und Zeiten können bereits bearbeitet werden.";
export const waveformTooLarge = "Wellenform zu groß.";
export const waveformInvalid = "Ungültige Wellenform.";
export const waveformSizeLimit = 1_000_000;
const maxPeaks = 36_000;

export function waveformPath(instrumentalPath: string): string {
  return instrumentalPath.replace(/instrumental\.wav$/, "waveform.json");
}

export async function loadWaveform(
  client: BackendClient,
  song: Pick<EditorSongRow, "instrumental_path" | "duration_ms">,
): Promise<WaveformDocument> {
  if (!song.instrumental_path) throw new Error(waveformNotReady);
  let file: Blob;
  try {
    const download = await client.storage.from("stems").download(waveformPath(song.instrumental_path));
    if (download.error) throw download.error;
    file = download.data;
  } catch {
    throw new Error(waveformUnavailable);
  }
  if (file.size > waveformSizeLimit) throw new Error(waveformTooLarge);
  const document: unknown = JSON.parse(await file.text());
  if (!isWaveform(document, (song.duration_ms ?? 0) / 1000)) throw new Error(waveformInvalid);
  return document;
}

function isWaveform(value: unknown, songSeconds: number): value is WaveformDocument {
  if (typeof value !== "object" || value === null) return false;
  const { duration, peaks } = value as Record<string, unknown>;
  if (typeof duration !== "number" || !Number.isFinite(duration)) return false;
  // A little slack for the float sum: 0.05 s itself must pass however the subtraction rounds.
  if (Math.abs(duration - songSeconds) > 0.05 + 1e-9) return false;
  if (!Array.isArray(peaks) || peaks.length < 1 || peaks.length > 2) return false;
  return peaks.every(isChannel);
}

function isChannel(channel: unknown): boolean {
  if (!Array.isArray(channel) || channel.length < 1 || channel.length > maxPeaks) return false;
  return channel.every((peak) => typeof peak === "number" && Number.isFinite(peak) && Math.abs(peak) <= 1);
}
