// What the editor opens: the song row, the last saved edit of its chart or else the chart file,
// and the version the edits will be based on.
import type { BackendClient } from "../lib/backendClient";
import type { Chart } from "../charts/chartTypes";
import { validateChart } from "../charts/validateChart";

export interface EditorSongRow {
  id: string;
  title: string;
  chart_path: string | null;
  chart_version: number;
  instrumental_path: string | null;
  duration_ms: number | null;
}

export interface LoadedChart {
  song: EditorSongRow;
  chart: Chart;
  version: number;
}

export const chartNotReady = "Das Chart ist noch nicht bereit.";
export const chartTooLarge = "Chart überschreitet das Größenlimit.";
export const chartSizeLimit = 16_777_216;

export async function loadChartForEditing(client: BackendClient, songId: string): Promise<LoadedChart> {
  const songRead = await client.from("songs").select("*").eq("id", songId).single();
  if (songRead.error) throw songRead.error;
  const song = songRead.data as EditorSongRow;
  const editRead = await client
    .from("chart_edits")
    .select("chart,version")
    .eq("song_id", songId)
    .maybeSingle();
  if (editRead.error) throw editRead.error;
  const edit = editRead.data as { chart: unknown; version: number } | null;
  if (edit) return { song, chart: validateChart(edit.chart), version: edit.version };

  if (!song.chart_path) throw new Error(chartNotReady);
  const file = await client.storage.from("charts").download(song.chart_path);
  if (file.error) throw file.error;
  if (file.data.size > chartSizeLimit) throw new Error(chartTooLarge);
  const chart = validateChart(JSON.parse(await file.data.text()));
  return { song, chart, version: song.chart_version };
}
