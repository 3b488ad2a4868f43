// A band of three and a session of two of them whose takes are handed in, made the way the app and
// the worker make them: a ready song (a real instrumental stem, the chart, a finished processing
// job), the session started through its procedures, and per line a take WAV registered, uploaded to
// "takes", completed and selected, then both players finish recording.
import { randomUUID } from "node:crypto";
import {
  sungNote,
  takeWav,
  wav16,
} from "../../backend/devstack/worker-tests/material.ts";

const rate = 48000;

// A quiet chord progression with a click every half second: audible on the loopback, and long
// enough to listen to while the test samples the players.
export function instrumentalWav(seconds) {
  const n = seconds * rate;
  const left = new Float32Array(n);
  const right = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    const t = i / rate;
    const root = [220, 196, 174.6, 196][Math.floor(t / 2) % 4];
    const click = i % (rate / 2) < 240 ? 0.3 : 0;
    left[i] = 0.12 * Math.sin(2 * Math.PI * root * t) + click;
    right[i] = 0.1 * Math.sin(2 * Math.PI * root * 1.5 * t) + click;
  }
  return wav16(rate, [left, right]);
}

export function chartFor(title, seconds, lines) {
  return {
    schemaVersion: 1,
    song: {
      title,
      artist: "Die Testband",
      durationMs: seconds * 1000,
      key: "C",
      bpm: 120,
      audioFingerprint: null,
    },
    parts: ["P1", "P2"],
    lines: lines.map(([id, second, part]) => ({
      id,
      startMs: second * 1000,
      endMs: second * 1000 + 1500,
      text: `Zeile ${id}`,
      words: [
        { text: "Zeile", startMs: second * 1000, endMs: second * 1000 + 600 },
      ],
      singers: [part],
      type: "solo",
    })),
    referencePitch: { hopMs: 10, f0Hz: [0, 220, 440] },
  };
}

const uniqueEmail = (tag) =>
  `${tag}-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}@example.org`;

export const password = "Lyrafold-Reveal-2026";

/** A band founded by the first of the new users; the others join by invite. */
export async function bandOfThree(api, tag) {
  const members = [];
  for (const role of ["host", "member", "third"])
    members.push(await api.signUp(uniqueEmail(`${tag}-${role}`), password));
  const [owner] = members;
  const band = await api.insert(owner, "groups", {
    name: `Band ${tag}`,
    owner_id: owner.id,
  });
  for (const member of members.slice(1)) {
    const token = await api.rpc(owner, "create_group_invite", {
      p_group: band.id,
    });
    await api.rpc(member, "join_group", { p_token: token });
  }
  return { id: band.id, members };
}

/** A song of the band that processing has made ready, with a real instrumental stem. */
export async function readySong(api, band, title, seconds, chart) {
  const admin = api.service;
  const owner = band.members[0];
  const song = await api.insert(admin, "songs", {
    group_id: band.id,
    title,
    artist: chart.song.artist,
    extension: "wav",
    size_bytes: 4096,
    digest: randomUUID().replaceAll("-", "").repeat(2),
    status: "processing",
    upload_complete: true,
    uploaded_by: owner.id,
    original_path: `${band.id}/${randomUUID()}/original.wav`,
  });
  const base = `${band.id}/${song.id}`;
  await api.upload(
    admin,
    "stems",
    `${base}/instrumental.wav`,
    instrumentalWav(seconds),
    "audio/wav",
  );
  await api.upload(
    admin,
    "stems",
    `${base}/vocals.wav`,
    wav16(rate, [new Float32Array(rate)]),
    "audio/wav",
  );
  await api.upload(
    admin,
    "charts",
    `${base}/chart.json`,
    new TextEncoder().encode(JSON.stringify(chart)),
    "application/json",
  );
  // A job of our own that is already running, so no queue is touched.
  const worker = `reveal-fixture-${randomUUID()}`;
  const job = await api.insert(admin, "jobs", {
    group_id: band.id,
    kind: "process_song",
    song_id: song.id,
    status: "running",
    locked_by: worker,
    locked_at: new Date().toISOString(),
  });
  await api.rpc(admin, "finish_song_job", {
    p_job: job.id,
    p_worker: worker,
    p_duration_ms: seconds * 1000,
    p_instrumental_path: `${base}/instrumental.wav`,
    p_vocals_path: `${base}/vocals.wav`,
    p_chart_path: `${base}/chart.json`,
    p_chart: chart,
  });
  return song.id;
}

/** Host and member cast as "Anna" and "Ben", the session started and every line handed in. */
export async function handedInSession(api, band, song) {
  const [host, member] = band.members;
  const [{ chart_version: version }] = await api.select(
    host,
    "songs",
    `select=chart_version&id=eq.${song}`,
  );
  const session = await api.rpc(host, "create_session", {
    p_song: song,
    p_version: version,
    p_count: 2,
    p_name: "Anna",
  });
  await api.rpc(member, "join_session", { p_session: session, p_name: "Ben" });
  const [{ assignment_version: revision }] = await api.select(
    host,
    "sessions",
    `select=assignment_version&id=eq.${session}`,
  );
  for (const m of [host, member])
    await api.rpc(m, "set_session_ready", {
      p_session: session,
      p_ready: true,
      p_revision: revision,
    });
  await api.rpc(host, "start_session", { p_session: session });

  const [{ chart }] = await api.select(
    host,
    "session_charts",
    `select=chart&session_id=eq.${session}`,
  );
  const players = await api.select(
    host,
    "session_players",
    `select=user_id,part&session_id=eq.${session}`,
  );
  const partOf = new Map(players.map((p) => [p.user_id, p.part]));
  for (const [i, m] of [host, member].entries()) {
    const part = partOf.get(m.id);
    for (const line of chart.lines.filter((l) => l.singers.includes(part))) {
      const samples = Math.round(((line.endMs - line.startMs) * rate) / 1000);
      const bytes = takeWav(sungNote(samples, 60 + 4 * i));
      const id = randomUUID();
      const registered = await api.rpc(m, "register_take", {
        p_id: id,
        p_session: session,
        p_line: line.id,
        p_samples: samples,
        p_start: Math.round((line.startMs * rate) / 1000),
        p_latency: 0,
        p_bytes: bytes.length,
      });
      const { storage_path: path } = Array.isArray(registered)
        ? registered[0]
        : registered;
      await api.upload(m, "takes", path, bytes, "audio/wav");
      await api.rpc(m, "complete_take_upload", { p_take: id });
      await api.rpc(m, "select_take", { p_take: id });
    }
    await api.rpc(m, "finish_recording", { p_session: session, p_latency: 0 });
  }
  return session;
}
