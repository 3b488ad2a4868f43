// What the worker suites do again and again: upload a song as a member, wait for a state,
// fetch an object, decode audio with the app's decoder.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect } from "vitest";
import { registerSong, type Member } from "../tests/helpers.js";
import { audioTool } from "./workerProcess.js";

/** Registers, uploads and completes a song as the member would; its job is then queued. */
export async function uploadSong(
  member: Member,
  band: string,
  bytes: Uint8Array,
  title: string,
): Promise<string> {
  const song = await registerSong(member, band, bytes, title);
  const up = await member.client.storage
    .from("songs")
    .upload(song.original_path, bytes, { contentType: "audio/wav" });
  if (up.error) throw new Error(up.error.message);
  const done = await member.client.rpc("complete_song_upload", { p_song: song.id });
  if (done.error) throw new Error(done.error.message);
  return song.id;
}

/** Polls `probe` until it answers something other than undefined. */
export async function until<T>(
  what: string,
  probe: () => Promise<T | undefined>,
  timeoutMs = 90_000,
): Promise<T> {
  const started = Date.now();
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (Date.now() - started > timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export async function download(member: Member, bucket: string, path: string): Promise<Uint8Array> {
  const { data, error } = await member.client.storage.from(bucket).download(path);
  if (error || !data) throw new Error(`${bucket}/${path}: ${error?.message}`);
  return new Uint8Array(await data.arrayBuffer());
}

/** Channels and 48 kHz frames as the app's decoder (lyrafold-audio decode) reads the bytes. */
export function decodedFrames(bytes: Uint8Array, name: string): { channels: number; frames: number } {
  const folder = mkdtempSync(join(tmpdir(), "decoded-"));
  try {
    const file = join(folder, name);
    writeFileSync(file, bytes);
    const out = execFileSync(audioTool, ["decode", file], { encoding: "utf8" });
    const match = /channels=(\d+) frames=(\d+)/.exec(out);
    if (!match) throw new Error(`lyrafold-audio: ${out}`);
    return { channels: Number(match[1]), frames: Number(match[2]) };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/** The worker wrote one log line for each of the job's steps. */
export function expectStepLines(log: string, job: string, steps: string[]): void {
  for (const step of steps) expect(log).toContain(`job=${job} step=${step} `);
}
