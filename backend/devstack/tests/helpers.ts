// Clients and fixtures shared by the suites: every test works with its own users and bands.
import { createHash, randomBytes, randomUUID } from "node:crypto";
import { inject } from "vitest";
import WebSocket from "ws";
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { defaultConfig, type GatewayConfig } from "../src/config.js";
import { startGateway, type Gateway } from "../src/server.js";
import "./env.js";

export const env = inject("devstack");

export function client(url = env.url, key = env.secrets.anonKey): SupabaseClient {
  return createClient(url, key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket as never },
  });
}

export function serviceClient(): SupabaseClient {
  return client(env.url, env.secrets.serviceRoleKey);
}

export const password = "richtig-langes-passwort";

export function uniqueEmail(tag = "user"): string {
  return `${tag}-${randomBytes(6).toString("hex")}@example.com`;
}

export type Member = { client: SupabaseClient; id: string; email: string; token: string };

export async function signedUpMember(tag = "member"): Promise<Member> {
  const c = client();
  const email = uniqueEmail(tag);
  const { data, error } = await c.auth.signUp({ email, password });
  if (error || !data.session || !data.user) throw new Error(`sign-up failed: ${error?.message}`);
  return { client: c, id: data.user.id, email, token: data.session.access_token };
}

export async function newBand(owner: Member, name = "Die Proberaum-Band"): Promise<string> {
  const { data, error } = await owner.client
    .from("groups")
    .insert({ name, owner_id: owner.id })
    .select("id")
    .single();
  if (error) throw new Error(`band insert failed: ${error.message}`);
  return (data as { id: string }).id;
}

export async function joinBand(owner: Member, band: string, member: Member): Promise<void> {
  const invite = await owner.client.rpc("create_group_invite", { p_group: band });
  if (invite.error) throw new Error(invite.error.message);
  const joined = await member.client.rpc("join_group", { p_token: invite.data });
  if (joined.error) throw new Error(joined.error.message);
}

export function digestOf(bytes: Uint8Array): Promise<string> {
  return Promise.resolve(createHash("sha256").update(bytes).digest("hex"));
}

export type Song = { id: string; original_path: string };

export async function registerSong(
  member: Member,
  band: string,
  bytes: Uint8Array,
  title = "Probe",
): Promise<Song> {
  const { data, error } = await member.client.rpc("register_song", {
    p_group: band,
    p_title: title,
    p_artist: "",
    p_extension: "wav",
    p_size: bytes.length,
    p_digest: await digestOf(bytes),
    p_language: "de",
  });
  if (error) throw new Error(error.message);
  return data as Song;
}

export function chart(
  parts: string[],
  lines: { id: string; start: number; end: number; singers: string[] }[],
) {
  return {
    schemaVersion: 1,
    song: {
      title: "Probe",
      artist: "Die Band",
      durationMs: 60000,
      key: "C",
      bpm: 120,
      audioFingerprint: null,
    },
    parts,
    lines: lines.map((l) => ({
      id: l.id,
      startMs: l.start,
      endMs: l.end,
      text: `La ${l.id}`,
      words: [{ text: "La", startMs: l.start, endMs: l.end }],
      singers: l.singers,
      type: l.singers.length === 1 ? "solo" : l.singers.length === 2 ? "duet" : "group",
    })),
    referencePitch: { hopMs: 10, f0Hz: [0, 220.5, 440] },
  };
}

/**
 * Plays the processing worker through the gateway with the service-role key. Test files run in
 * parallel on one queue: jobs of other tests are held while looking further and handed back
 * afterwards, and while another test holds ours for that moment the scan is tried again.
 */
export async function processSong(band: string, songId: string, withStems = true): Promise<void> {
  const svc = serviceClient();
  const worker = `test-worker-${randomUUID()}`;
  let job = await claimJobOf(svc, worker, songId);
  for (let round = 0; !job && round < 100; round++) {
    await new Promise((resolve) => setTimeout(resolve, 20 + Math.random() * 30));
    job = await claimJobOf(svc, worker, songId);
  }
  if (!job) throw new Error(`no processing job for song ${songId}`);
  const base = `${band}/${songId}`;
  if (withStems) {
    const up = await svc.storage
      .from("stems")
      .upload(`${base}/instrumental.wav`, new Uint8Array(4096).fill(7), {
        contentType: "audio/wav",
      });
    if (up.error) throw new Error(up.error.message);
  }
  const done = await svc.rpc("finish_song_job", {
    p_job: job.id,
    p_worker: worker,
    p_duration_ms: 60000,
    p_instrumental_path: `${base}/instrumental.wav`,
    p_vocals_path: `${base}/vocals.wav`,
    p_chart_path: `${base}/chart.json`,
    p_chart: chart(
      ["P1", "P2"],
      [
        { id: "l1", start: 1000, end: 3000, singers: ["P1"] },
        { id: "l2", start: 4000, end: 6000, singers: ["P2"] },
      ],
    ),
  });
  if (done.error) throw new Error(done.error.message);
}

async function claimJobOf(
  svc: SupabaseClient,
  worker: string,
  songId: string,
): Promise<{ id: string } | undefined> {
  const held: string[] = [];
  try {
    for (;;) {
      const claimed = await svc.rpc("claim_job", { p_worker: worker, p_kinds: ["process_song"] });
      if (claimed.error) throw new Error(claimed.error.message);
      const job = (claimed.data as { id: string; song_id: string }[])[0];
      if (!job || job.song_id === songId) return job;
      held.push(job.id);
    }
  } finally {
    for (const id of held) {
      const released = await svc.rpc("release_job", { p_job: id, p_worker: worker });
      if (released.error) throw new Error(released.error.message);
    }
  }
}

/** A second gateway on a free port with other settings, on the same database. */
export async function extraGateway(change: Partial<GatewayConfig>): Promise<Gateway> {
  return startGateway({
    ...defaultConfig({
      databaseUrl: env.databaseUrl,
      ownerDatabaseUrl: env.ownerDatabaseUrl,
      storageDir: `${env.storageDir}/extra-${randomUUID()}`,
      secrets: env.secrets,
    }),
    ...change,
  });
}

export function waitFor<T>(what: string, check: () => T | undefined, timeoutMs = 10_000): Promise<T> {
  const started = Date.now();
  return new Promise((resolve, reject) => {
    const tick = () => {
      const value = check();
      if (value !== undefined) return resolve(value);
      if (Date.now() - started > timeoutMs) return reject(new Error(`timed out waiting for ${what}`));
      setTimeout(tick, 20);
    };
    tick();
  });
}

/** Brings a two-voice session of a ready song to `recording` (owner on P1, friend on P2). */
export async function recordingSession(owner: Member, friend: Member, songId: string): Promise<string> {
  const song = await owner.client.from("songs").select("chart_version").eq("id", songId).single();
  if (song.error) throw new Error(song.error.message);
  const created = await owner.client.rpc("create_session", {
    p_song: songId,
    p_version: (song.data as { chart_version: number }).chart_version,
    p_count: 2,
    p_name: "Host",
  });
  if (created.error) throw new Error(created.error.message);
  const session = created.data as string;
  const joined = await friend.client.rpc("join_session", { p_session: session, p_name: "Freundin" });
  if (joined.error) throw new Error(joined.error.message);
  const row = await owner.client.from("sessions").select("assignment_version").eq("id", session).single();
  const revision = (row.data as { assignment_version: number }).assignment_version;
  for (const m of [owner, friend]) {
    const ready = await m.client.rpc("set_session_ready", {
      p_session: session,
      p_ready: true,
      p_revision: revision,
    });
    if (ready.error) throw new Error(ready.error.message);
  }
  const started = await owner.client.rpc("start_session", { p_session: session });
  if (started.error) throw new Error(started.error.message);
  return session;
}
