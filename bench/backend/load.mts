// Bounded load run on loopback: 50 bands, two members each, every band from sign-up through the
// lobby and recording to `mixing`, all through the gateway with the real client libraries.
// Prints throughput, p50/p95 per operation, realtime delivery delay and the error count, and the
// gateway's overhead as a ratio against the same procedure called directly on PostgreSQL.
import { randomBytes, randomUUID } from "node:crypto";
import {
  createClient,
  pg,
  Upload,
  WebSocket,
  type SupabaseClient,
} from "../../backend/devstack/tests/clients.js";
import { spawn } from "node:child_process";
import { mkdir, writeFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { generateSecrets } from "../../backend/devstack/src/secrets.js";

const bands = Number(process.env.BENCH_BANDS ?? 50);
const concurrency = Number(process.env.BENCH_CONCURRENCY ?? 25);
const pgPort = process.env.BENCH_PG_PORT ?? "55437";
const dbName = process.env.BENCH_DB ?? "lyrafold_bench";
const varDir = process.env.BENCH_VAR ?? `/tmp/lyrafold-bench-${process.pid}`;
const gatewayPort = Number(process.env.BENCH_GATEWAY_PORT ?? 55438);
const deadlineMs = 10 * 60_000;

const timings = new Map<string, number[]>();
const delays: number[] = [];
let errors = 0;
const errorSamples: string[] = [];
let requests = 0;

async function timed<T>(op: string, fn: () => Promise<T>): Promise<T> {
  const t0 = performance.now();
  requests++;
  try {
    return await fn();
  } finally {
    const list = timings.get(op) ?? [];
    list.push(performance.now() - t0);
    timings.set(op, list);
  }
}

function fail(op: string, message: string): never {
  errors++;
  if (errorSamples.length < 10) errorSamples.push(`${op}: ${message}`);
  throw new Error(`${op}: ${message}`);
}

async function rpc<T>(c: SupabaseClient, name: string, args: Record<string, unknown> = {}): Promise<T> {
  const { data, error } = await timed(`rpc ${name}`, async () => await c.rpc(name, args));
  if (error) fail(`rpc ${name}`, error.message);
  return data as T;
}

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? NaN;
}

function chart() {
  const line = (id: string, start: number, end: number, part: string) => ({
    id,
    startMs: start,
    endMs: end,
    text: `La ${id}`,
    words: [{ text: "La", startMs: start, endMs: end }],
    singers: [part],
    type: "solo",
  });
  return {
    schemaVersion: 1,
    song: {
      title: "Last",
      artist: "Bench",
      durationMs: 60000,
      key: "C",
      bpm: 120,
      audioFingerprint: null,
    },
    parts: ["P1", "P2"],
    lines: [line("l1", 1000, 3000, "P1"), line("l2", 4000, 6000, "P2")],
    referencePitch: { hopMs: 10, f0Hz: [0, 220.5, 440] },
  };
}

type Env = { url: string; anonKey: string; serviceKey: string };

function client(env: Env, key = env.anonKey): SupabaseClient {
  return createClient(env.url, key, {
    auth: {
      persistSession: false,
      autoRefreshToken: false,
      detectSessionInUrl: false,
    },
    realtime: { transport: WebSocket as never },
  });
}

function upload(
  env: Env,
  c: SupabaseClient,
  bucket: string,
  objectName: string,
  bytes: Buffer,
  contentType: string,
): Promise<void> {
  return timed(`tus ${bucket}`, async () => {
    const { data } = await c.auth.getSession();
    await new Promise<void>((resolve, reject) => {
      const u = new Upload(bytes, {
        endpoint: `${env.url}/storage/v1/upload/resumable`,
        chunkSize: 6 * 1024 * 1024,
        uploadDataDuringCreation: true,
        retryDelays: [],
        metadata: {
          bucketName: bucket,
          objectName,
          contentType,
          cacheControl: "3600",
        },
        headers: {
          authorization: `Bearer ${data.session?.access_token}`,
          apikey: env.anonKey,
        },
        onSuccess: () => resolve(),
        onError: (e) => reject(e),
      });
      u.start();
    }).catch((e: Error) => fail(`tus ${bucket}`, e.message));
  });
}

type Member = { c: SupabaseClient; id: string };

async function member(env: Env): Promise<Member> {
  const c = client(env);
  const email = `bench-${randomBytes(6).toString("hex")}@example.com`;
  const { data, error } = await timed("auth signUp", () =>
    c.auth.signUp({ email, password: "bench-passwort-123" }),
  );
  if (error || !data.user) fail("auth signUp", error?.message ?? "no user");
  const again = await timed("auth signIn", () =>
    c.auth.signInWithPassword({ email, password: "bench-passwort-123" }),
  );
  if (again.error) fail("auth signIn", again.error.message);
  return { c, id: data.user.id };
}

/** Subscribes the session feed and records the delay from commit to arrival of every event. */
async function watch(m: Member, band: string, session: string): Promise<() => Promise<void>> {
  const channel = m.c.channel(`sessions-${band}-${session}`);
  for (const table of ["takes", "sessions", "session_players"]) {
    channel.on(
      "postgres_changes",
      { event: "*", schema: "public", table, filter: `group_id=eq.${band}` },
      (p) => {
        delays.push(Date.now() - Date.parse(p.commit_timestamp));
      },
    );
  }
  await timed("realtime subscribe", () =>
    new Promise<void>((resolve, reject) => {
      channel.subscribe((status, err) => {
        if (status === "SUBSCRIBED") resolve();
        else if (status !== "CLOSED") reject(err ?? new Error(status));
      });
    }).catch((e: Error) => fail("realtime subscribe", e.message)),
  );
  return async () => {
    await m.c.removeChannel(channel);
  };
}

async function worker(env: Env, stop: () => boolean): Promise<void> {
  const svc = client(env, env.serviceKey);
  const name = `bench-worker-${randomUUID()}`;
  while (!stop()) {
    const jobs = await rpc<{ id: string; song_id: string; group_id: string }[]>(svc, "claim_job", {
      p_worker: name,
      p_kinds: ["process_song"],
    });
    const job = jobs[0];
    if (!job) {
      await new Promise((r) => setTimeout(r, 20));
      continue;
    }
    const base = `${job.group_id}/${job.song_id}`;
    await rpc(svc, "finish_song_job", {
      p_job: job.id,
      p_worker: name,
      p_duration_ms: 60000,
      p_instrumental_path: `${base}/instrumental.wav`,
      p_vocals_path: `${base}/vocals.wav`,
      p_chart_path: `${base}/chart.json`,
      p_chart: chart(),
    });
  }
}

async function bandRun(env: Env): Promise<void> {
  const [owner, friend] = await Promise.all([member(env), member(env)]);
  const inserted = await timed(
    "insert groups",
    async () =>
      await owner.c.from("groups").insert({ name: "Lastband", owner_id: owner.id }).select("id").single(),
  );
  if (inserted.error) fail("insert groups", inserted.error.message);
  const band = (inserted.data as { id: string }).id;
  const token = await rpc<string>(owner.c, "create_group_invite", {
    p_group: band,
  });
  await rpc(friend.c, "join_group", { p_token: token });

  const file = randomBytes(256 * 1024);
  const digest = (await import("node:crypto")).createHash("sha256").update(file).digest("hex");
  const song = await rpc<{ id: string; original_path: string }>(owner.c, "register_song", {
    p_group: band,
    p_title: "Lastsong",
    p_artist: "",
    p_extension: "wav",
    p_size: file.length,
    p_digest: digest,
    p_language: "de",
  });
  await upload(env, owner.c, "songs", song.original_path, file, "audio/wav");
  await rpc(owner.c, "complete_song_upload", { p_song: song.id });

  let version = 0;
  for (;;) {
    const { data, error } = await timed(
      "read songs",
      async () => await owner.c.from("songs").select("status,chart_version").eq("id", song.id).single(),
    );
    if (error) fail("read songs", error.message);
    const row = data as { status: string; chart_version: number };
    if (row.status === "ready") {
      version = row.chart_version;
      break;
    }
    await new Promise((r) => setTimeout(r, 50));
  }

  const session = await rpc<string>(owner.c, "create_session", {
    p_song: song.id,
    p_version: version,
    p_count: 2,
    p_name: "Host",
  });
  const unwatch = await Promise.all([watch(owner, band, session), watch(friend, band, session)]);
  await rpc(friend.c, "join_session", { p_session: session, p_name: "Gast" });
  const { data: s } = await timed(
    "read sessions",
    async () => await owner.c.from("sessions").select("assignment_version").eq("id", session).single(),
  );
  const revision = (s as { assignment_version: number }).assignment_version;
  await Promise.all(
    [owner, friend].map((m) =>
      rpc(m.c, "set_session_ready", {
        p_session: session,
        p_ready: true,
        p_revision: revision,
      }),
    ),
  );
  await rpc(owner.c, "start_session", { p_session: session });

  await Promise.all(
    (
      [
        [owner, "l1"],
        [friend, "l2"],
      ] as const
    ).map(async ([m, line]) => {
      const samples = 48000;
      const id = randomUUID();
      const bytes = randomBytes(68 + 3 * samples);
      const reg = await rpc<{ storage_path: string }>(m.c, "register_take", {
        p_id: id,
        p_session: session,
        p_line: line,
        p_samples: samples,
        p_start: 48000,
        p_latency: 0,
        p_bytes: bytes.length,
      });
      await upload(env, m.c, "takes", reg.storage_path, bytes, "audio/wav");
      await rpc(m.c, "complete_take_upload", { p_take: id });
      await rpc(m.c, "select_take", { p_take: id });
      await rpc(m.c, "finish_recording", { p_session: session, p_latency: 0 });
    }),
  );
  await rpc(owner.c, "start_mix", {
    p_session: session,
    p_autotune: false,
    p_strength: 0.4,
    p_preset: "clean",
    p_guide: false,
    p_allow_partial: false,
  });
  const { data: done } = await timed(
    "read sessions",
    async () => await friend.c.from("sessions").select("status").eq("id", session).single(),
  );
  if ((done as { status: string }).status !== "mixing") fail("session", "not mixing at the end");
  await new Promise((r) => setTimeout(r, 300));
  await Promise.all(unwatch.map((u) => u()));
}

/** Reference: the same cheap procedure through the gateway and directly on PostgreSQL. */
async function overhead(c: SupabaseClient): Promise<{ http: number; direct: number }> {
  const direct = new pg.Client({
    connectionString: `postgres://authenticator@127.0.0.1:${pgPort}/${dbName}`,
  });
  await direct.connect();
  const sub = (await c.auth.getUser()).data.user!.id;
  const claims = JSON.stringify({ role: "authenticated", sub });
  const viaHttp: number[] = [];
  const viaPg: number[] = [];
  for (let i = 0; i < 300; i++) {
    let t = performance.now();
    await c.rpc("server_clock");
    viaHttp.push(performance.now() - t);
    t = performance.now();
    await direct.query("begin; set local role authenticated");
    await direct.query("select set_config('request.jwt.claims', $1, true)", [claims]);
    await direct.query("select public.server_clock()");
    await direct.query("commit");
    viaPg.push(performance.now() - t);
  }
  await direct.end();
  return { http: percentile(viaHttp, 50), direct: percentile(viaPg, 50) };
}

async function main(): Promise<void> {
  // The gateway runs as its own process, as in development, so clients and server do not
  // share one event loop.
  const secrets = await generateSecrets();
  await mkdir(varDir, { recursive: true, mode: 0o700 });
  await writeFile(`${varDir}/secrets.json`, JSON.stringify(secrets), {
    mode: 0o600,
  });
  const devstackDir = fileURLToPath(new URL("../../backend/devstack/", import.meta.url));
  const child = spawn(process.execPath, ["--import", "tsx", "src/main.ts"], {
    cwd: devstackDir,
    stdio: ["ignore", "pipe", "inherit"],
    env: {
      ...process.env,
      LYRAFOLD_DEVSTACK_VAR: varDir,
      LYRAFOLD_DEVSTACK_PG_PORT: pgPort,
      LYRAFOLD_DEVSTACK_DB: dbName,
      LYRAFOLD_DEVSTACK_PORT: String(gatewayPort),
      // Every simulated member signs in from 127.0.0.1.
      LYRAFOLD_DEVSTACK_RATE_LIMIT: "10,100000,60000",
      LYRAFOLD_DEVSTACK_POOL: "20",
    },
  });
  await new Promise<void>((resolve, reject) => {
    child.stdout!.on("data", (d: Buffer) => d.toString().includes("listening") && resolve());
    child.once("exit", (code) => reject(new Error(`gateway exited with ${code}`)));
  });
  const gateway = {
    url: `http://127.0.0.1:${gatewayPort}`,
    close: () =>
      new Promise<void>((r) => {
        child.once("exit", () => r());
        child.kill("SIGTERM");
      }),
  };
  const env: Env = {
    url: gateway.url,
    anonKey: secrets.anonKey,
    serviceKey: secrets.serviceRoleKey,
  };
  let finished = false;
  const workers = [worker(env, () => finished), worker(env, () => finished)];
  const started = performance.now();
  const deadline = setTimeout(() => {
    console.error("load run exceeded its time limit");
    process.exit(2);
  }, deadlineMs);

  let next = 0;
  let completed = 0;
  const lanes = Array.from({ length: Math.min(concurrency, bands) }, async () => {
    while (next < bands) {
      next++;
      try {
        await bandRun(env);
        completed++;
      } catch {
        // counted in errors
      }
    }
  });
  await Promise.all(lanes);
  const wall = (performance.now() - started) / 1000;
  finished = true;
  await Promise.allSettled(workers);

  const probe = client(env);
  await probe.auth.signUp({
    email: `bench-probe-${randomUUID()}@example.com`,
    password: "bench-passwort-123",
  });
  const ref = await overhead(probe);
  clearTimeout(deadline);
  await gateway.close();

  console.log(
    `bands: ${completed}/${bands} reached mixing, concurrency ${concurrency}, wall ${wall.toFixed(1)} s`,
  );
  console.log(`requests: ${requests} (${(requests / wall).toFixed(1)}/s), errors: ${errors}`);
  for (const e of errorSamples) console.log(`  error: ${e}`);
  console.log("operation                      n     p50 ms   p95 ms   max ms");
  for (const [op, list] of [...timings].sort()) {
    console.log(
      `${op.padEnd(28)} ${String(list.length).padStart(4)} ${percentile(list, 50).toFixed(1).padStart(9)} ${percentile(list, 95).toFixed(1).padStart(8)} ${Math.max(
        ...list,
      )
        .toFixed(1)
        .padStart(8)}`,
    );
  }
  console.log(
    `realtime delivery (commit → client): n=${delays.length} p50 ${percentile(delays, 50).toFixed(0)} ms, p95 ${percentile(delays, 95).toFixed(0)} ms, max ${Math.max(...delays).toFixed(0)} ms`,
  );
  console.log(
    `reference server_clock p50: gateway ${ref.http.toFixed(2)} ms, direct PostgreSQL ${ref.direct.toFixed(2)} ms, ratio ${(ref.http / ref.direct).toFixed(2)}`,
  );
  process.exit(errors === 0 && completed === bands ? 0 : 1);
}

void main();
