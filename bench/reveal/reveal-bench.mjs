// Reveal agreement between two real app windows on this machine (private PulseAudio loopback)
// when their `server_clock` calls pass through a proxy that adds delays. The apps talk to the
// proxy on 55421 (their built-in server); the gateway listens elsewhere. Per trial the host's
// user schedules the reveal, both apps join it, and both `audio_status` timelines are sampled at
// the same wall instants. Printed per trial: the start difference (host ahead positive) beside
// the bound no clock exchange can beat: half the one-way asymmetry the proxy added to the clock
// sample each app kept (its shortest trip), host minus member. Since server and apps share one
// machine clock, each kept sample's whole error (natural asymmetry included) is also printed, as
// the page saw the call; what is left beyond it comes from the app's thread and the engine.
//
//   node bench/reveal/reveal-bench.mjs <build folder> [trials per case] [goals|all|engines]
// ("goals", the default, runs the cases that have an aim; "all" adds jitter drawn per direction
// and the engines alone: both engines scheduled at one wall instant, no clock call; "engines"
// runs only that last case.)
import { mkdirSync, rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { startApp } from "../../tests/e2e/harness.mjs";
import {
  clearClockReadings,
  clockReadings,
  compareTimelines,
  sampleTimeline,
  windowActions,
} from "../../tests/e2e/reveal-app.mjs";
import { backendApi } from "../../tests/e2e/reveal-backend.mjs";
import {
  bandOfThree,
  chartFor,
  handedInSession,
  readySong,
} from "../../tests/e2e/reveal-session.mjs";
import {
  appFolders,
  startBackend,
  startPulse,
  startWorker,
} from "../../tests/e2e/reveal-stack.mjs";
import { startClockProxy } from "./clock-proxy.mjs";

const build = resolve(process.argv[2] ?? "build");
const trials = Number(process.argv[3] ?? 3);
const repo = resolve(import.meta.dirname, "../..");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const uniform = (max) => Math.random() * max;

// Once the host plays, both position timelines sampled together for two seconds.
async function playingTimelines(sides, waitMs) {
  await sides.host.actions.waitStatus(
    (s) => s.running && s.positionMs > 300,
    waitMs,
  );
  return Promise.all([
    sampleTimeline(sides.host.app, 2000),
    sampleTimeline(sides.member.app, 2000),
  ]);
}

// Delays per clock call, by role; `null` adds nothing. `goal` says when a trial meets the aim,
// from the start difference and the bound.
const within = (ms) => (r) => Math.abs(r.difference - r.bound) <= ms;
const cases = [
  {
    name: "quiet path (no added delay)",
    host: null,
    member: null,
    goal: { text: "apps within 1 ms", met: (r) => Math.abs(r.difference) <= 1 },
  },
  {
    name: "symmetric jitter 0-40 ms (same delay both ways)",
    host: () => {
      const d = uniform(40);
      return { request: d, response: d };
    },
    member: () => {
      const d = uniform(40);
      return { request: d, response: d };
    },
    goal: { text: "within 5 ms", met: (r) => Math.abs(r.difference) <= 5 },
  },
  {
    name: "jitter 0-40 ms drawn per direction",
    host: () => ({ request: uniform(40), response: uniform(40) }),
    member: () => ({ request: uniform(40), response: uniform(40) }),
  },
  {
    name: "host only: +20 ms one way",
    host: () => ({ request: 20, response: 0 }),
    member: null,
    goal: { text: "within 2 ms of the bound", met: within(2) },
  },
];

const scratch = join(repo, "var", `reveal-bench-${process.pid}`);
mkdirSync(scratch, { recursive: true });
const stops = [];
const apps = [];
try {
  const pulse = startPulse(repo, join(scratch, "pulse"));
  stops.push(async () => pulse.stop());
  const backend = await startBackend(repo, scratch, {
    db: "lyrafold_revealbench",
  });
  stops.push(backend.stop);
  const api = backendApi(backend.gateway);
  const band = await bandOfThree(api, "revealbench");
  const [host, member] = band.members;
  const seconds = 12;
  const chart = chartFor("Mondlicht", seconds, [
    ["l1", 1, "P1"],
    ["l2", 4, "P2"],
  ]);
  const song = await readySong(api, band, "Mondlicht", seconds, chart);
  const session = await handedInSession(api, band, song);
  await api.rpc(host, "start_mix", {
    p_session: session,
    p_autotune: false,
    p_strength: 0.4,
    p_preset: "clean",
    p_guide: false,
    p_allow_partial: false,
  });
  const worker = startWorker(
    join(build, "lyrafold-worker"),
    backend.gateway,
    "bench",
  );
  for (;;) {
    const [s] = await api.select(
      host,
      "sessions",
      `select=status&id=eq.${session}`,
    );
    if (s.status === "done") break;
    await sleep(200);
  }
  await worker.stop();

  let current = { host: null, member: null };
  const role = new Map([
    [host.id, "host"],
    [member.id, "member"],
  ]);
  const proxy = await startClockProxy({
    port: 55421,
    target: backend.gateway.url,
    delays: (user) =>
      current[role.get(user)]?.() ?? { request: 0, response: 0 },
  });
  stops.push(proxy.close);

  const sides = {};
  for (const [name, user] of [
    ["host", host],
    ["member", member],
  ]) {
    const folders = appFolders(scratch, name, pulse.server);
    const app = await startApp({
      binary: join(build, "tests/shell/lyrafold-automation"),
      env: folders.env,
      prepare: folders.prepare,
    });
    apps.push(app);
    await app.setScriptTimeout(30000);
    const actions = windowActions(app);
    await actions.signIn(user);
    await actions.openSession(session);
    await actions.clickButton("Player vorbereiten");
    await actions.waitText("Player vorbereitet. Du kannst allein hören");
    sides[name] = { app, actions };
  }

  // The engine's server clock reading for one reveal, as its page marked it, and the calls the
  // proxy saw from that app. Server and engines share this machine: the server answers the wall
  // clock, the engines stamp on the monotonic clock, so the reading's whole error is its offset
  // minus wall minus monotonic, read here. The app keeps its shortest trip; the proxy's quickest
  // call stands for it, and `added` is the asymmetry the proxy's delays gave that call.
  const wallMinusMonotonic = () =>
    performance.timeOrigin +
    performance.now() -
    Number(process.hrtime.bigint()) / 1e6;
  const keptSample = async (side, user, from) => {
    const readings = await clockReadings(side.app);
    const proxied = proxy.log.filter((c) => c.user === user && c.at >= from);
    if (readings.length === 0 || proxied.length === 0) return null;
    const reading = readings.at(-1);
    const quickest = proxied.reduce((best, c) =>
      c.request + c.upstream + c.response <
      best.request + best.upstream + best.response
        ? c
        : best,
    );
    return {
      probes: readings.map((r) => r.probes).join("+"),
      connections: readings.map((r) => r.connections).join("+"),
      cost: readings.reduce((sum, r) => sum + r.spentMs, 0),
      trip: reading.tripMs,
      error: reading.offsetMs - wallMinusMonotonic(),
      added: (quickest.request - quickest.response) / 2,
    };
  };

  // What the app reports beside its countdown ("Synchron auf ± N ms"; none from a build that
  // reports nothing).
  const reported = (side) =>
    side.app
      .waitFor(
        `return document.querySelector(".stage-sync")?.textContent`,
        3000,
      )
      .then((text) => Number(/± (\d+) ms/.exec(text)?.[1]))
      .catch(() => Number.NaN);

  console.log(
    [
      "case",
      "trial",
      "start difference ms, host ahead (p10, p90)",
      "bound: half the added asymmetry",
      "gap to bound",
      "clock error of kept sample host/member",
      "difference they predict",
      "rest",
      "kept trips host/member",
      "reported ± host/member",
      "probes (connections), ms spent",
      "rate host/member",
    ].join(" | "),
  );
  const summary = [];
  const f = (x) => x.toFixed(1);
  const only = process.argv[4] ?? "goals";
  const chosen =
    only === "engines"
      ? []
      : only === "all"
        ? cases
        : cases.filter((c) => c.goal);
  for (const c of chosen) {
    current = { host: c.host, member: c.member };
    const rows = [];
    for (let trial = 1; trial <= trials; trial++) {
      const from = performance.now();
      for (const side of Object.values(sides)) {
        await clearClockReadings(side.app);
      }
      await api.rpc(host, "schedule_reveal", { p_session: session });
      // The new run first counts down on both, then plays.
      for (const side of Object.values(sides))
        await side.actions.waitStatus(
          (s) => s.running && s.positionMs < 0,
          20000,
        );
      const says = [await reported(sides.host), await reported(sides.member)];
      const timelines = await playingTimelines(sides, 40000);
      const errors = await Promise.all(
        Object.values(sides).map(
          async (s) => (await s.actions.invoke("audio_status")).value.error,
        ),
      );
      const h = await keptSample(sides.host, host.id, from);
      const m = await keptSample(sides.member, member.id, from);
      if (errors.some(Boolean) || !h || !m) {
        console.log(
          `${c.name} | ${trial} | discarded: ${errors.filter(Boolean).join(" / ") || "clock calls missing"}`,
        );
        continue;
      }
      const agreement = compareTimelines(...timelines);
      const difference = agreement.offset;
      const bound = h.added - m.added;
      const predicted = h.error - m.error;
      // A trial that underran is shown but left out of the summary, as the window test repeats it.
      const underrun = !agreement.keptPace;
      if (!underrun) rows.push({ difference, bound, predicted, says });
      console.log(
        [
          c.name,
          trial,
          `${f(difference)} (${f(agreement.p10)}, ${f(agreement.p90)})`,
          f(bound),
          f(Math.abs(difference - bound)),
          `${f(h.error)}/${f(m.error)}`,
          f(predicted),
          f(difference - predicted),
          `${f(h.trip)}/${f(m.trip)}`,
          `${says[0]}/${says[1]}`,
          `${h.probes}/${m.probes} (${h.connections}/${m.connections}), ${h.cost.toFixed(0)}/${m.cost.toFixed(0)}`,
          `${agreement.rateA.toFixed(3)}/${agreement.rateB.toFixed(3)}${underrun ? " underrun, left out" : ""}`,
        ].join(" | "),
      );
    }
    summary.push({ name: c.name, rows, goal: c.goal });
  }
  // The engines alone: each page starts the prepared mix itself, scheduled at one wall instant
  // (apps and server share the machine clock), so no clock exchange is involved.
  const [mix] = await api.select(
    host,
    "mixes",
    `select=wav_path,duration_ms&session_id=eq.${session}`,
  );
  for (const [name, user] of [
    ["host", host],
    ["member", member],
  ]) {
    const path = await api.signedPath(user, "mixes", mix.wav_path, 300);
    const prepared = await sides[name].actions.invoke("audio_prepare", {
      url: `http://127.0.0.1:55421${path}`,
      origin: "http://127.0.0.1:55421",
    });
    if (!prepared.value) throw new Error(`audio_prepare: ${prepared.error}`);
    sides[name].request = {
      mode: "listen",
      source: prepared.value,
      guide: null,
      guideGain: 0,
      input: null,
      output: null,
      startMs: 0,
      endMs: mix.duration_ms,
      delayMs: 0,
      scheduled: true,
      latencyMs: 0,
      userId: user.id,
      sessionId: session,
      lines: [],
    };
  }
  const engineRows = [];
  for (let trial = 1; only !== "goals" && trial <= trials; trial++) {
    for (const side of Object.values(sides)) {
      await side.actions.invoke("audio_stop");
      await side.actions.waitStatus((s) => !s.running);
    }
    const target = Date.now() + 3000;
    const started = await Promise.all(
      Object.values(sides).map((side) =>
        side.app.executeAsync(
          `const [target, request, done] = arguments;
           const delayMs = target - (performance.timeOrigin + performance.now());
           window.__LYRAFOLD__.invoke("audio_start", { request: { ...request, delayMs } })
             .then(() => done(null), (error) => done(String(error)));`,
          [target, side.request],
        ),
      ),
    );
    if (started.some(Boolean)) throw new Error(`audio_start: ${started}`);
    const agreement = compareTimelines(
      ...(await playingTimelines(sides, 20000)),
    );
    const underrun = !agreement.keptPace;
    if (!underrun) engineRows.push(Math.abs(agreement.offset));
    console.log(
      `engines alone, one wall instant | ${trial} | ${f(agreement.offset)} (${f(agreement.p10)}, ${f(agreement.p90)}) | rate ${agreement.rateA.toFixed(3)}/${agreement.rateB.toFixed(3)}${underrun ? " underrun, left out" : ""}`,
    );
  }

  const mean = (v) => v.reduce((t, x) => t + x, 0) / v.length;
  const stats = (v) => `${f(mean(v))} / ${f(Math.max(...v))}`;
  console.log(
    "\ncase | trials | |start difference| mean / max | gap to bound mean / max | |rest| after the kept samples' clock error mean / max | goal met",
  );
  for (const { name, rows, goal } of summary) {
    if (!rows.length) {
      console.log(`${name} | 0 | – | – | – | –`);
      continue;
    }
    const met = goal
      ? `${goal.text}: ${rows.filter(goal.met).length} of ${rows.length}`
      : "–";
    console.log(
      [
        name,
        rows.length,
        stats(rows.map((r) => Math.abs(r.difference))),
        stats(rows.map((r) => Math.abs(r.difference - r.bound))),
        stats(rows.map((r) => Math.abs(r.difference - r.predicted))),
        met,
      ].join(" | "),
    );
  }
  if (engineRows.length)
    console.log(
      `engines alone, one wall instant | ${engineRows.length} | ${stats(engineRows)} | – | –`,
    );
} finally {
  for (const app of apps) await app.stop();
  for (const stop of stops.reverse()) await stop();
  rmSync(scratch, { recursive: true, force: true });
}
