// Fixtures of the sessions' browser tests: bands of any size, and a ready song made the way the
// worker makes one (stems and chart stored, a running job finished with finish_song_job).
import { randomBytes, randomUUID } from "node:crypto";
import type { Page } from "playwright-core";
import type { Chart, Line } from "../src/charts/chartTypes";
import { serviceClient, signUpUser, type TestUser } from "./bench";

export interface BandOf {
  id: string;
  members: TestUser[];
}

/** A band founded by the first of `count` new users; the others join by invite. */
export async function bandOf(tag: string, count: number): Promise<BandOf> {
  const members = await Promise.all(Array.from({ length: count }, (_, i) => signUpUser(0, `${tag}-${i}`)));
  const owner = members[0]!;
  const made = await owner.client
    .from("groups")
    .insert({ name: `Band ${tag}`, owner_id: owner.id })
    .select("id")
    .single();
  if (made.error) throw made.error;
  const id = (made.data as { id: string }).id;
  for (const member of members.slice(1)) {
    const invite = await owner.client.rpc("create_group_invite", { p_group: id });
    if (invite.error) throw invite.error;
    const joined = await member.client.rpc("join_group", { p_token: invite.data });
    if (joined.error) throw joined.error;
  }
  return { id, members };
}

/** A chart whose lines are given as (id, start second, singers); one second each. */
export function chartOf(title: string, parts: string[], lines: [string, number, string[]][]): Chart {
  return {
    schemaVersion: 1,
    song: { title, artist: "Die Testband", durationMs: 600_000, key: "C", bpm: 120, audioFingerprint: null },
    parts,
    lines: lines.map(([id, second, singers]): Line => ({
      id,
      startMs: second * 1000,
      endMs: second * 1000 + 900,
      text: `Zeile ${id}`,
      words: [{ text: "Zeile", startMs: second * 1000, endMs: second * 1000 + 400 }],
      singers,
      type: singers.length === 1 ? "solo" : singers.length === 2 ? "duet" : "group",
    })),
    referencePitch: { hopMs: 10, f0Hz: [0, 220, 440] },
  };
}

/** A song of the band that processing has made ready: stems and chart stored, job finished. */
export async function readySong(band: BandOf, title: string, chart: Chart): Promise<string> {
  const admin = serviceClient(0);
  const inserted = await admin
    .from("songs")
    .insert({
      group_id: band.id,
      title,
      artist: chart.song.artist,
      extension: "wav",
      size_bytes: 4096,
      digest: randomBytes(32).toString("hex"),
      status: "processing",
      upload_complete: true,
      uploaded_by: band.members[0]!.id,
      original_path: `${band.id}/${randomUUID()}/original.wav`,
    })
    .select("id")
    .single();
  if (inserted.error) throw inserted.error;
  const song = (inserted.data as { id: string }).id;
  const base = `${band.id}/${song}`;
  for (const stem of ["instrumental.wav", "vocals.wav"]) {
    const stored = await admin.storage
      .from("stems")
      .upload(`${base}/${stem}`, new Uint8Array(4096).fill(7), { contentType: "audio/wav" });
    if (stored.error) throw stored.error;
  }
  const chartStored = await admin.storage
    .from("charts")
    .upload(`${base}/chart.json`, JSON.stringify(chart), { contentType: "application/json" });
  if (chartStored.error) throw chartStored.error;
  // A job of our own that is already running, so no other test's queue is touched.
  const worker = `session-fixture-${randomUUID()}`;
  const job = await admin
    .from("jobs")
    .insert({
      group_id: band.id,
      kind: "process_song",
      song_id: song,
      status: "running",
      locked_by: worker,
      locked_at: new Date().toISOString(),
    })
    .select("id")
    .single();
  if (job.error) throw job.error;
  const finished = await admin.rpc("finish_song_job", {
    p_job: (job.data as { id: string }).id,
    p_worker: worker,
    p_duration_ms: chart.song.durationMs,
    p_instrumental_path: `${base}/instrumental.wav`,
    p_vocals_path: `${base}/vocals.wav`,
    p_chart_path: `${base}/chart.json`,
    p_chart: chart,
  });
  if (finished.error) throw finished.error;
  return song;
}

/** Opens the sessions page from the navigation. */
export async function openSessions(page: Page): Promise<void> {
  await page.getByRole("navigation").getByRole("button", { name: "Sessions" }).click();
  await page.getByRole("heading", { name: /^Eure (nächsten Auftritte|Besetzung)$/ }).waitFor();
}

/** The cast entry of a part in the session view. */
export const castEntry = (page: Page, part: string) =>
  page
    .getByRole("list", { name: "Besetzung" })
    .getByRole("listitem")
    .filter({ has: page.locator(".part-badge", { hasText: part }) });
