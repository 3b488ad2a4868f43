// The backend that the studio's real-window test and benchmark record against: PostgreSQL, the
// devstack gateway on the fixed test port 55421 (the automation UI's default server), the real
// processing worker, and the fixtures a band needs before it can record: a song generated here and
// made ready by the worker, a chart with known lines saved as the editor saves one, and a session
// that has reached `recording`.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { startDatabase } from "../../ui/e2e/database.ts";
import { startGateway } from "../../ui/e2e/gateway.ts";
import { startWorker } from "./worker-process.mjs";

export const serverUrl = "http://127.0.0.1:55421";
export const password = "Lyrafold-Studio-2026";
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// supabase-js is a dependency of the UI; this folder has no node_modules of its own.
async function supabaseClientFactory(repo) {
  const uiRequire = createRequire(join(repo, "ui/package.json"));
  const module = await import(
    pathToFileURL(uiRequire.resolve("@supabase/supabase-js")).href
  );
  return module.createClient;
}

/** PostgreSQL (free port), the gateway on 55421 and the worker; `stop()` ends all three. */
export async function startStudioBackend({ repo, scratch, workerBinary }) {
  mkdirSync(scratch, { recursive: true });
  const createClient = await supabaseClientFactory(repo);
  const stack = { stop: async () => {} };
  const stops = [];
  stack.stop = async () => {
    for (const stop of stops.reverse()) await stop();
    stops.length = 0;
  };
  try {
    const database = await startDatabase(
      repo,
      join(scratch, "pg"),
      "lyrafold_studio",
    );
    stops.push(() => database.stop());
    const gateway = await startGateway({
      repo,
      varDir: join(scratch, "gateway"),
      pgPort: database.port,
      db: database.db,
      corsOrigins: [],
      port: 55421,
    });
    stops.push(() => gateway.stop());
    const worker = startWorker(workerBinary, gateway, "studio-e2e");
    stops.push(() => worker.stop());
    const options = {
      auth: { persistSession: false, autoRefreshToken: false },
    };
    Object.assign(stack, {
      gateway,
      worker,
      admin: createClient(gateway.url, gateway.serviceRoleKey, options),
      anon: () => createClient(gateway.url, gateway.anonKey, options),
    });
    return stack;
  } catch (error) {
    await stack.stop();
    throw error;
  }
}

const must = ({ data, error }, what) => {
  if (error)
    throw new Error(`${what}: ${error.message ?? JSON.stringify(error)}`);
  return data;
};

/** An account signed up through the API, with a client signed in as it. */
export async function signUp(stack, tag) {
  const client = stack.anon();
  const email = `${tag}-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 7)}@example.org`;
  const data = must(await client.auth.signUp({ email, password }), "sign-up");
  return { id: data.user.id, email, password, client };
}

/** A band founded by the first member; the others join by invite. */
export async function bandOf(members) {
  const [owner] = members;
  const band = must(
    await owner.client
      .from("groups")
      .insert({ name: "Band im Studio", owner_id: owner.id })
      .select("id")
      .single(),
    "band",
  ).id;
  for (const member of members.slice(1)) {
    const token = must(
      await owner.client.rpc("create_group_invite", { p_group: band }),
      "invite",
    );
    must(await member.client.rpc("join_group", { p_token: token }), "join");
  }
  return band;
}

/**
 * A stereo song of `seconds` at 48 kHz, made with ffmpeg: independent pink noise left and right
 * (a non-periodic instrumental that cross-correlates sharply) and a centred, sung-like melody in
 * two-second phrases (so the worker finds a voice and makes both stems).
 */
export function generateSong(file, seconds) {
  const voice =
    "0.25*(sin(2*PI*(196+24*mod(floor(2*t),5))*t)+0.5*sin(4*PI*(196+24*mod(floor(2*t),5))*t))" +
    "*gte(mod(t,4),1)*lt(mod(t,4),3)";
  execFileSync(
    "ffmpeg",
    [
      ...["-v", "error", "-y"],
      ...[
        "-f",
        "lavfi",
        "-i",
        `anoisesrc=d=${seconds}:c=pink:a=0.2:seed=11:r=48000`,
      ],
      ...[
        "-f",
        "lavfi",
        "-i",
        `anoisesrc=d=${seconds}:c=pink:a=0.2:seed=23:r=48000`,
      ],
      ...["-f", "lavfi", "-i", `aevalsrc='${voice}':d=${seconds}:s=48000`],
      "-filter_complex",
      "[2]asplit=2[v1][v2];[0][v1]amix=inputs=2:normalize=0[l];[1][v2]amix=inputs=2:normalize=0[r];" +
        "[l][r]join=inputs=2:channel_layout=stereo[out]",
      ...["-map", "[out]", "-c:a", "pcm_s16le", file],
    ],
    { stdio: ["ignore", "ignore", "pipe"] },
  );
  return readFileSync(file);
}

/** Uploads the song as the member would and waits until the worker has made it ready. */
export async function readySongByWorker(stack, member, band, bytes, title) {
  const song = must(
    await member.client.rpc("register_song", {
      p_group: band,
      p_title: title,
      p_artist: "Die Testband",
      p_extension: "wav",
      p_size: bytes.length,
      p_digest: createHash("sha256").update(bytes).digest("hex"),
      p_language: "de",
    }),
    "register_song",
  );
  must(
    await member.client.storage
      .from("songs")
      .upload(song.original_path, bytes, { contentType: "audio/wav" }),
    "song upload",
  );
  must(
    await member.client.rpc("complete_song_upload", { p_song: song.id }),
    "complete_song_upload",
  );
  const deadline = Date.now() + 180_000;
  for (;;) {
    const row = must(
      await stack.admin
        .from("songs")
        .select("status,error_message,chart_version,instrumental_path")
        .eq("id", song.id)
        .single(),
      "song",
    );
    if (row.status === "ready") return { id: song.id, ...row };
    if (row.status === "failed")
      throw new Error(
        `the worker failed the song: ${row.error_message}\n${stack.worker.log()}`,
      );
    if (Date.now() > deadline)
      throw new Error(`the song is still ${row.status}\n${stack.worker.log()}`);
    await sleep(300);
  }
}

/**
 * Saves the worker's chart again with known lines, through `save_chart` as the editor does.
 * `lines` are [id, startMs, endMs, singers]; each line's words spell its text.
 */
export async function saveChartWithLines(member, song, parts, lines) {
  const current = must(
    await member.client
      .from("song_charts")
      .select("chart")
      .eq("song_id", song.id)
      .eq("version", song.chart_version)
      .single(),
    "chart",
  ).chart;
  const chart = {
    ...current,
    parts,
    lines: lines.map(([id, startMs, endMs, singers]) => ({
      id,
      startMs,
      endMs,
      text: `Zeile ${id}`,
      words: [
        { text: "Zeile", startMs, endMs: startMs + 400 },
        { text: id, startMs: startMs + 400, endMs },
      ],
      singers,
      type: singers.length === 1 ? "solo" : "duet",
    })),
  };
  const version = must(
    await member.client.rpc("save_chart", {
      p_song: song.id,
      p_version: song.chart_version,
      p_chart: chart,
    }),
    "save_chart",
  );
  return { chart, version };
}

/** A session of the song for the members (first is host, P1; then P2 …) that reached `recording`. */
export async function recordingSession(members, song, version) {
  const [host, ...others] = members;
  const session = must(
    await host.client.rpc("create_session", {
      p_song: song.id,
      p_version: version,
      p_count: members.length,
      p_name: "Anna",
    }),
    "create_session",
  );
  for (const [i, member] of others.entries())
    must(
      await member.client.rpc("join_session", {
        p_session: session,
        p_name: ["Ben", "Cleo", "Dana"][i] ?? `Stimme ${i + 2}`,
      }),
      "join_session",
    );
  const revision = must(
    await host.client
      .from("sessions")
      .select("assignment_version")
      .eq("id", session)
      .single(),
    "session",
  ).assignment_version;
  for (const member of members)
    must(
      await member.client.rpc("set_session_ready", {
        p_session: session,
        p_ready: true,
        p_revision: revision,
      }),
      "set_session_ready",
    );
  must(
    await host.client.rpc("start_session", { p_session: session }),
    "start_session",
  );
  return session;
}

export async function download(client, bucket, path) {
  const data = must(
    await client.storage.from(bucket).download(path),
    `${bucket}/${path}`,
  );
  return Buffer.from(await data.arrayBuffer());
}

export function removeScratch(scratch) {
  rmSync(scratch, { recursive: true, force: true });
}
