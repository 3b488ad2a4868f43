// The processing worker end to end: a member uploads, the worker turns the song into stems, a
// waveform and a chart through the gateway's public interfaces, or fails it with a sentence.
import pg from "pg";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { env, newBand, serviceClient, signedUpMember, type Member } from "../tests/helpers.js";
import { centredSong, longQuietSong } from "./material.js";
import {
  decodedFrames,
  download as fetchObject,
  expectStepLines,
  until,
  uploadSong as uploadBy,
} from "./steps.js";
import { startWorker, stopAllWorkers } from "./workerProcess.js";

type SongRow = {
  id: string;
  status: string;
  error_message: string | null;
  duration_ms: number | null;
  instrumental_path: string | null;
  vocals_path: string | null;
  chart_path: string | null;
  chart_version: number;
};

let owner: Member;
let band: string;
// Made before any request: making them takes seconds of blocked event loop, during which the
// gateway may close an idle keep-alive connection that the client would then reuse.
const songs = {
  full: centredSong(20, 1),
  long: longQuietSong(8 * 60),
  short: [0, 1, 2, 3, 4, 5].map((i) => centredSong(4, 10 + i)),
  stopped: centredSong(60, 30),
  killed: centredSong(60, 40),
  crashed: centredSong(3, 50),
};

beforeAll(async () => {
  owner = await signedUpMember("worker");
  band = await newBand(owner, "Worker-Band");
});
afterEach(stopAllWorkers);

const uploadSong = (bytes: Uint8Array, title: string) => uploadBy(owner, band, bytes, title);

async function songRow(id: string): Promise<SongRow> {
  const { data, error } = await owner.client.from("songs").select("*").eq("id", id).single();
  if (error) throw new Error(error.message);
  return data as SongRow;
}

async function jobOf(songId: string) {
  const { data, error } = await serviceClient()
    .from("jobs")
    .select("id,status,progress,attempts,locked_by,error_message")
    .eq("song_id", songId)
    .single();
  if (error) throw new Error(error.message);
  return data as {
    id: string;
    status: string;
    progress: number;
    attempts: number;
    locked_by: string | null;
    error_message: string | null;
  };
}

const settled = (id: string) =>
  until(`song ${id} processed`, async () => {
    const row = await songRow(id);
    return row.status === "ready" || row.status === "failed" ? row : undefined;
  });

const download = (bucket: string, path: string) => fetchObject(owner, bucket, path);

describe("a song job", () => {
  it("goes from complete_song_upload to ready with stems, waveform and chart", async () => {
    const id = await uploadSong(songs.full, "Zwanzig Sekunden");
    const worker = startWorker("full");
    const row = await settled(id);
    expect(row.error_message).toBeNull();
    expect(row.status).toBe("ready");
    expect(row.duration_ms).toBe(20000);
    expect(row.chart_version).toBe(1);
    const base = `${band}/${id}`;
    expect([row.instrumental_path, row.vocals_path, row.chart_path]).toEqual([
      `${base}/instrumental.wav`,
      `${base}/vocals.wav`,
      `${base}/chart.json`,
    ]);
    const job = await jobOf(id);
    expect([job.status, job.progress, job.locked_by]).toEqual(["done", 100, "full"]);

    // The stems decode in the app's decoder at 48 kHz with the song's length.
    expect(decodedFrames(await download("stems", row.instrumental_path!), "i.wav")).toEqual({
      channels: 2,
      frames: 960000,
    });
    expect(decodedFrames(await download("stems", row.vocals_path!), "v.wav")).toEqual({
      channels: 1,
      frames: 960000,
    });

    // The waveform passes the editor's checks.
    const waveformBytes = await download("stems", `${base}/waveform.json`);
    expect(waveformBytes.length).toBeLessThanOrEqual(1_000_000);
    const waveform = JSON.parse(new TextDecoder().decode(waveformBytes)) as {
      duration: number;
      peaks: number[][];
    };
    expect(Math.abs(waveform.duration - row.duration_ms! / 1000)).toBeLessThanOrEqual(0.05);
    expect(waveform.peaks.length).toBeGreaterThanOrEqual(1);
    expect(waveform.peaks.length).toBeLessThanOrEqual(2);
    for (const channel of waveform.peaks) {
      expect(channel.length).toBeGreaterThan(0);
      expect(channel.length).toBeLessThanOrEqual(36000);
      expect(channel.every((v) => Number.isFinite(v) && Math.abs(v) <= 1)).toBe(true);
    }

    // The chart file is the version the server checked and stored; phrases become lines.
    const chart = JSON.parse(new TextDecoder().decode(await download("charts", row.chart_path!)));
    const stored = await owner.client.from("song_charts").select("chart").eq("song_id", id).single();
    expect(stored.data?.chart).toEqual(chart);
    expect(chart.song).toMatchObject({ title: "Zwanzig Sekunden", artist: "", durationMs: 20000 });
    expect(chart.parts).toEqual(["P1", "P2"]);
    const lines = chart.lines as { startMs: number; endMs: number; singers: string[]; text: string }[];
    expect(lines.map((l) => [Math.round(l.startMs / 100) / 10, Math.round(l.endMs / 100) / 10])).toEqual([
      [1, 3],
      [5, 7],
      [9, 11],
      [13, 15],
      [17, 19],
    ]);
    expect(lines.map((l) => l.singers[0])).toEqual(["P1", "P2", "P1", "P2", "P1"]);
    expect(lines.every((l) => l.text === "")).toBe(true);
    expect(chart.referencePitch.hopMs).toBe(10);
    expect(chart.referencePitch.f0Hz).toHaveLength(2000);

    // One log line per step.
    expectStepLines(worker.log(), job.id, [
      "claim",
      "download",
      "decode",
      "tempo_key",
      "separate",
      "waveform",
      "pitch",
      "chart",
      "upload",
      "finish",
    ]);
  });

  it("fails a damaged upload and one longer than six minutes with their sentences", async () => {
    const damaged = await uploadSong(new Uint8Array(20000).fill(0x5a), "Kaputt");
    const long = await uploadSong(songs.long, "Acht Minuten");
    startWorker("refusals");
    expect(await settled(damaged)).toMatchObject({
      status: "failed",
      error_message:
        "Die hochgeladene Datei lässt sich nicht als Audio lesen. Bitte eine intakte MP3-, FLAC-, M4A- oder WAV-Datei hochladen.",
    });
    expect(await settled(long)).toMatchObject({
      status: "failed",
      error_message: "Der Song ist länger als sechs Minuten. Bitte eine kürzere Fassung hochladen.",
    });
  });
});

describe("several workers", () => {
  it("never process the same job twice", async () => {
    const ids: string[] = [];
    for (const [i, bytes] of songs.short.entries()) ids.push(await uploadSong(bytes, `Kurz ${i}`));
    const workers = [
      startWorker("pair-a", { LYRAFOLD_WORKER_CONCURRENCY: "2" }),
      startWorker("pair-b", { LYRAFOLD_WORKER_CONCURRENCY: "2" }),
    ];
    for (const id of ids) expect((await settled(id)).status).toBe("ready");
    const claims = workers.flatMap((w) => [...w.log().matchAll(/job=(\S+) step=claim /g)].map((m) => m[1]));
    const finishes = workers.flatMap((w) =>
      [...w.log().matchAll(/job=(\S+) step=finish /g)].map((m) => m[1]),
    );
    expect(claims).toHaveLength(6);
    expect(new Set(claims).size).toBe(6);
    expect(new Set(finishes)).toEqual(new Set(claims));
  });

  it("hand a job back when stopped, and another worker finishes it", async () => {
    const id = await uploadSong(songs.stopped, "Angehalten");
    const first = startWorker("stopped");
    await until("the job running", async () => ((await jobOf(id)).status === "running" ? true : undefined));
    expect(await first.stop("SIGTERM")).toBe(0);
    expect(first.log()).toContain("step=released handed back");
    const back = await jobOf(id);
    expect([back.status, back.attempts, back.locked_by]).toEqual(["queued", 0, null]);
    startWorker("after-stop");
    expect((await settled(id)).status).toBe("ready");
    expect((await jobOf(id)).attempts).toBe(1);
  });

  it("take over the job of a killed worker after the lease", async () => {
    const id = await uploadSong(songs.killed, "Abgestürzt");
    const lease = { LYRAFOLD_WORKER_LEASE_SECONDS: "3" };
    const doomed = startWorker("doomed", lease);
    await until("the job running", async () => ((await jobOf(id)).status === "running" ? true : undefined));
    await doomed.stop("SIGKILL");
    const killedAt = Date.now();
    const rescuer = startWorker("rescuer", lease);
    const row = await settled(id);
    expect(row.status).toBe("ready");
    expect(Date.now() - killedAt).toBeGreaterThanOrEqual(2000);
    const job = await jobOf(id);
    expect([job.attempts, job.locked_by]).toEqual([2, "rescuer"]);
    expect(rescuer.log()).toContain(`job=${job.id} step=claim song=${id} attempt=2`);
  });

  it("fail a job whose workers crashed three times instead of claiming it forever", async () => {
    const id = await uploadSong(songs.crashed, "Dreimal");
    const db = new pg.Client({ connectionString: env.ownerDatabaseUrl });
    await db.connect();
    try {
      await db.query(
        `update public.jobs set status = 'running', attempts = 3, locked_by = 'crashed',
           locked_at = now() - interval '1 hour' where song_id = $1`,
        [id],
      );
    } finally {
      await db.end();
    }
    startWorker("after-crashes", { LYRAFOLD_WORKER_LEASE_SECONDS: "60" });
    expect(await settled(id)).toMatchObject({
      status: "failed",
      error_message:
        "Die Verarbeitung ist dreimal abgebrochen. Bitte die Datei prüfen und den Song erneut verarbeiten lassen.",
    });
  });
});
