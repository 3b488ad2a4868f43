// Whether a song's current chart (its last saved edit, else the processed chart file) still has
// lines without text. A session freezes the chart when it is created, so the form says so first.
import type { SupabaseClient } from "@supabase/supabase-js";

interface LineText {
  text?: unknown;
}

function lacksText(chart: unknown): boolean {
  const lines = (chart as { lines?: unknown } | null)?.lines;
  if (!Array.isArray(lines) || lines.length === 0) return true;
  return lines.some((line: LineText) => typeof line.text !== "string" || line.text.trim() === "");
}

export async function songLacksLyrics(client: SupabaseClient, songId: string): Promise<boolean> {
  const edit = await client.from("chart_edits").select("chart").eq("song_id", songId).maybeSingle();
  if (edit.error) throw edit.error;
  if (edit.data) return lacksText((edit.data as { chart: unknown }).chart);
  const song = await client.from("songs").select("chart_path").eq("id", songId).single();
  if (song.error) throw song.error;
  const path = (song.data as { chart_path: string | null }).chart_path;
  if (!path) return false;
  const file = await client.storage.from("charts").download(path);
  if (file.error) throw file.error;
  return lacksText(JSON.parse(await file.data.text()));
}
