// Fixtures of the library's browser tests: a band of two, WAV files made at test time, the
// server's view of an upload and of a stored song file.
import { createHash, randomBytes } from "node:crypto";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { bench, password, serviceClient, signUpUser, type TestUser } from "./bench";

export interface Band {
  id: string;
  owner: TestUser;
  member: TestUser;
}

export async function bandOfTwo(tag: string): Promise<Band> {
  const owner = await signUpUser(0, `${tag}-a`);
  const member = await signUpUser(0, `${tag}-b`);
  const made = await owner.client
    .from("groups")
    .insert({ name: `Band ${tag}`, owner_id: owner.id })
    .select("id")
    .single();
  if (made.error) throw made.error;
  const id = (made.data as { id: string }).id;
  const invite = await owner.client.rpc("create_group_invite", { p_group: id });
  if (invite.error) throw invite.error;
  const joined = await member.client.rpc("join_group", { p_token: invite.data });
  if (joined.error) throw joined.error;
  return { id, owner, member };
}

/** A 16-bit stereo 48 kHz WAV of about `bytes` bytes with random (so unique) content. */
export function wavBytes(bytes: number): Buffer {
  const dataBytes = Math.floor((bytes - 44) / 4) * 4;
  const header = Buffer.alloc(44);
  header.write("RIFF", 0);
  header.writeUInt32LE(36 + dataBytes, 4);
  header.write("WAVEfmt ", 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(2, 22);
  header.writeUInt32LE(48_000, 24);
  header.writeUInt32LE(48_000 * 4, 28);
  header.writeUInt16LE(4, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36);
  header.writeUInt32LE(dataBytes, 40);
  return Buffer.concat([header, randomBytes(dataBytes)]);
}

export async function wavFile(
  name: string,
  bytes: number,
): Promise<{ path: string; sha256: string; size: number }> {
  const dir = join(bench().artifactsDir, "..", "browser-files");
  await mkdir(dir, { recursive: true });
  const content = wavBytes(bytes);
  const path = join(dir, name);
  await writeFile(path, content);
  return { path, sha256: createHash("sha256").update(content).digest("hex"), size: content.length };
}

export async function signIn(page: Page, user: TestUser): Promise<void> {
  await page.goto(bench().previewUrl);
  await page.getByLabel("E-Mail").fill(user.email);
  await page.getByLabel("Passwort").fill(password);
  await page.getByRole("button", { name: "Anmelden" }).click();
  await page.getByRole("heading", { name: /^Eure Setlist/ }).waitFor();
}

/** The resumption records of tus uploads in the page's local storage. */
export async function resumptionRecords(page: Page): Promise<{ key: string; uploadUrl: string }[]> {
  return page.evaluate(() =>
    Object.keys(localStorage)
      .filter((key) => key.startsWith("tus::"))
      .map((key) => ({
        key,
        uploadUrl: (JSON.parse(localStorage.getItem(key) ?? "{}") as { uploadUrl: string }).uploadUrl,
      })),
  );
}

/** What the server says it holds of an upload (HEAD, as the uploader). */
export async function serverOffset(user: TestUser, uploadUrl: string): Promise<number> {
  const { data } = await user.client.auth.getSession();
  const response = await fetch(uploadUrl, {
    method: "HEAD",
    headers: {
      "Tus-Resumable": "1.0.0",
      authorization: `Bearer ${data.session?.access_token ?? ""}`,
      apikey: bench().servers[0]!.anonKey,
    },
  });
  if (!response.ok) throw new Error(`HEAD ${uploadUrl}: ${response.status}`);
  return Number(response.headers.get("upload-offset"));
}

export async function storedDigest(path: string): Promise<string> {
  const { data, error } = await serviceClient(0).storage.from("songs").download(path);
  if (error || !data) throw error ?? new Error("no object");
  return createHash("sha256")
    .update(Buffer.from(await data.arrayBuffer()))
    .digest("hex");
}

export async function songOf(band: string, title: string) {
  const { data, error } = await serviceClient(0)
    .from("songs")
    .select("*")
    .eq("group_id", band)
    .eq("title", title)
    .single();
  if (error) throw error;
  return data as { id: string; original_path: string; upload_complete: boolean; status: string };
}

/** The list row of a song. */
export const row = (page: Page, title: string) =>
  page.locator("li.song").filter({ has: page.getByRole("heading", { name: title, exact: true }) });

export interface SeedSong {
  title: string;
  artist?: string;
  status?: "uploaded" | "processing" | "ready" | "failed";
  upload_complete?: boolean;
  duration_ms?: number | null;
  error_message?: string | null;
  jobProgress?: number;
}

/** Songs written directly (service role), as if uploaded and processed earlier. */
export async function seedSongs(band: Band, songs: SeedSong[]): Promise<void> {
  const admin = serviceClient(0);
  const rows = songs.map((s) => {
    const ready = (s.status ?? "ready") === "ready";
    return {
      group_id: band.id,
      title: s.title,
      artist: s.artist ?? "",
      extension: "mp3",
      size_bytes: 1000,
      digest: randomBytes(32).toString("hex"),
      status: s.status ?? "ready",
      upload_complete: s.upload_complete ?? true,
      uploaded_by: band.owner.id,
      original_path: `${band.id}/${randomBytes(8).toString("hex")}/original.mp3`,
      duration_ms: s.duration_ms ?? null,
      error_message: s.error_message ?? null,
      // A ready song has its stems and a chart (the rows only need to say so).
      chart_version: ready ? 1 : 0,
      instrumental_path: ready ? `${band.id}/stems/instrumental.wav` : null,
    };
  });
  const inserted = await admin.from("songs").insert(rows).select("id,title");
  if (inserted.error) throw inserted.error;
  const ids = new Map((inserted.data as { id: string; title: string }[]).map((r) => [r.title, r.id]));
  const jobs = songs
    .filter((s) => s.jobProgress !== undefined)
    .map((s) => ({
      group_id: band.id,
      kind: "process_song",
      song_id: ids.get(s.title),
      status: "running",
      progress: s.jobProgress,
    }));
  if (jobs.length > 0) {
    const made = await admin.from("jobs").insert(jobs);
    if (made.error) throw made.error;
  }
}
