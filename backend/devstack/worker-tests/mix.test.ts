// Mix jobs end to end: two members record and hand in their lines through the real procedures,
// the host starts the mix, and the built worker mixes the takes into WAV and MP3 in "mixes";
// a take whose object is gone fails the mix with its sentence until it is back and retried; a
// song without a vocal stem mixes without the guide the host asked for.
import { randomUUID } from "node:crypto";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import {
  joinBand,
  newBand,
  recordingSession,
  serviceClient,
  signedUpMember,
  type Member,
} from "../tests/helpers.js";
import { centredSong, sungNote, takeWav } from "./material.js";
import { decodedFrames, download, expectStepLines, until, uploadSong } from "./steps.js";
import { startWorker, stopAllWorkers } from "./workerProcess.js";

type Line = { id: string; startMs: number; endMs: number; singers: string[] };
type Handed = { line: string; part: string; storagePath: string; bytes: Uint8Array };

let host: Member;
let friend: Member;
let band: string;
let song: string;
// Made before any request (seconds of blocked event loop; see worker.test.ts).
const original = centredSong(8, 60);

beforeAll(async () => {
  host = await signedUpMember("mix-host");
  friend = await signedUpMember("mix-friend");
  band = await newBand(host, "Mix-Band");
  await joinBand(host, band, friend);
  song = await uploadSong(host, band, original, "Acht Sekunden");
  const processor = startWorker("mix-song");
  await until("the song ready", async () => {
    const { data } = await host.client.from("songs").select("status").eq("id", song).single();
    const status = (data as { status: string } | null)?.status;
    if (status === "failed") throw new Error("the song failed");
    return status === "ready" ? true : undefined;
  });
  await processor.stop();
});
afterEach(stopAllWorkers);

async function call(member: Member, name: string, args: Record<string, unknown>): Promise<unknown> {
  const { data, error } = await member.client.rpc(name, args);
  if (error) throw new Error(`${name}: ${error.message}`);
  return data;
}

/** A session in which both members recorded, selected and handed in a take per line. */
async function handedInSession(): Promise<{ session: string; takes: Handed[] }> {
  const session = await recordingSession(host, friend, song);
  const { data } = await host.client
    .from("session_charts")
    .select("chart")
    .eq("session_id", session)
    .single();
  const lines = (data as { chart: { lines: Line[] } }).chart.lines;
  const parts = await host.client.from("session_players").select("user_id,part").eq("session_id", session);
  const partOf = new Map((parts.data as { user_id: string; part: string }[]).map((p) => [p.user_id, p.part]));
  const takes: Handed[] = [];
  for (const [i, member] of [host, friend].entries()) {
    const part = partOf.get(member.id)!;
    for (const line of lines.filter((l) => l.singers.includes(part))) {
      const samples = Math.round(((line.endMs - line.startMs) * 48000) / 1000);
      const bytes = takeWav(sungNote(samples, 60 + 4 * i));
      const id = randomUUID();
      const registered = (await call(member, "register_take", {
        p_id: id,
        p_session: session,
        p_line: line.id,
        p_samples: samples,
        p_start: Math.round((line.startMs * 48000) / 1000),
        p_latency: 0,
        p_bytes: bytes.length,
      })) as { storage_path: string }[] | { storage_path: string };
      const storagePath = (Array.isArray(registered) ? registered[0]! : registered).storage_path;
      const up = await member.client.storage
        .from("takes")
        .upload(storagePath, bytes, { contentType: "audio/wav" });
      if (up.error) throw new Error(up.error.message);
      await call(member, "complete_take_upload", { p_take: id });
      await call(member, "select_take", { p_take: id });
      takes.push({ line: line.id, part, storagePath, bytes });
    }
    await call(member, "finish_recording", { p_session: session, p_latency: 0 });
  }
  await call(host, "start_mix", {
    p_session: session,
    p_autotune: false,
    p_strength: 0.4,
    p_preset: "warm",
    p_guide: true,
    p_allow_partial: false,
  });
  return { session, takes };
}

async function mixJob(session: string) {
  const { data, error } = await serviceClient()
    .from("jobs")
    .select("id,status,progress,error_message")
    .eq("session_id", session)
    .single();
  if (error) throw new Error(error.message);
  return data as { id: string; status: string; progress: number; error_message: string | null };
}

const jobSettled = (session: string) =>
  until(`the mix of ${session}`, async () => {
    const job = await mixJob(session);
    return job.status === "done" || job.status === "failed" ? job : undefined;
  });

async function sessionStatus(session: string): Promise<string> {
  const { data } = await friend.client.from("sessions").select("status").eq("id", session).single();
  return (data as { status: string }).status;
}

/** The mix row as a member reads it, with both files decoded by the app's decoder. */
async function finishedMix(session: string) {
  const { data, error } = await friend.client.from("mixes").select("*").eq("session_id", session).single();
  if (error) throw new Error(error.message);
  const mix = data as {
    wav_path: string;
    mp3_path: string;
    duration_ms: number;
    credits: Record<string, string[]>;
  };
  return {
    ...mix,
    wav: decodedFrames(await download(friend, "mixes", mix.wav_path), "mix.wav"),
    mp3: decodedFrames(await download(friend, "mixes", mix.mp3_path), "mix.mp3"),
  };
}

describe("a mix job", () => {
  it("goes from start_mix to a done session with both files and the credits", async () => {
    const { session, takes } = await handedInSession();
    expect(takes.map((t) => t.part).sort()).toEqual(["P1", "P2"]);
    const worker = startWorker("mixer");
    const job = await jobSettled(session);
    expect(job).toMatchObject({ status: "done", progress: 100, error_message: null });
    expect(await sessionStatus(session)).toBe("done");

    const mix = await finishedMix(session);
    expect(mix.wav_path).toBe(`${band}/${session}/mix.wav`);
    expect(mix.mp3_path).toBe(`${band}/${session}/mix.mp3`);
    // As long as the song; the MP3 decodes to the WAV's length.
    expect(mix.duration_ms).toBe(8000);
    expect(mix.wav).toEqual({ channels: 2, frames: 384000 });
    expect(mix.mp3).toEqual(mix.wav);
    const names = new Map([
      ["P1", "Host"],
      ["P2", "Freundin"],
    ]);
    expect(mix.credits).toEqual(Object.fromEntries(takes.map((t) => [t.line, [names.get(t.part)]])));

    expectStepLines(worker.log(), job.id, [
      "claim",
      "download",
      "instrumental",
      "voices",
      "colour",
      "loudness",
      "files",
      "upload",
      "finish",
    ]);
  });

  it("leaves the guide out for a song without a vocal stem instead of failing", async () => {
    const svc = serviceClient();
    const stems = await svc.from("songs").select("vocals_path").eq("id", song).single();
    const vocals = (stems.data as { vocals_path: string }).vocals_path;
    // What processing stores for a mono upload; put back for the other cases.
    await svc.from("songs").update({ vocals_path: null }).eq("id", song);
    try {
      const { session } = await handedInSession();
      const worker = startWorker("mixer-mono");
      const job = await jobSettled(session);
      expect(job).toMatchObject({ status: "done", error_message: null });
      expect(await sessionStatus(session)).toBe("done");
      expect(worker.log()).toContain(`job=${job.id} step=download no vocal stem: the guide is left out`);
    } finally {
      await svc.from("songs").update({ vocals_path: vocals }).eq("id", song);
    }
  });

  it("fails when a take object is gone, and a retry after it is back finishes the mix", async () => {
    const { session, takes } = await handedInSession();
    const lost = takes.find((t) => t.part === "P2")!;
    const svc = serviceClient();
    const removed = await svc.storage.from("takes").remove([lost.storagePath]);
    if (removed.error) throw new Error(removed.error.message);

    startWorker("mixer-missing");
    expect(await jobSettled(session)).toMatchObject({
      status: "failed",
      error_message:
        "Der Take von Freundin (P2) fehlt auf dem Server. Sobald er wieder da ist, den Mix erneut versuchen.",
    });
    expect(await sessionStatus(session)).toBe("mixing");
    const none = await friend.client.from("mixes").select("id").eq("session_id", session);
    expect(none.data).toEqual([]);

    const back = await svc.storage
      .from("takes")
      .upload(lost.storagePath, lost.bytes, { contentType: "audio/wav", upsert: true });
    if (back.error) throw new Error(back.error.message);
    await call(host, "retry_mix", { p_session: session, p_cancel: false });
    expect(await jobSettled(session)).toMatchObject({ status: "done", error_message: null });
    expect(await sessionStatus(session)).toBe("done");
    const mix = await finishedMix(session);
    expect(mix.mp3).toEqual(mix.wav);
    expect(Object.values(mix.credits).flat().sort()).toEqual(["Freundin", "Host"]);
  });
});
