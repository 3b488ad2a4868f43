// Reveal agreement between two real app windows on this machine (private PulseAudio loopback)
// when their `server_clock` calls pass through a proxy that adds delays. The apps talk to the
// proxy on 55421 (their built-in server); the gateway listens elsewhere. Per trial the host's
// user schedules the reveal, both apps join it, and both `audio_status` timelines are sampled at
// the same wall instants. Printed per trial: the start difference (host ahead positive) beside
// the part of it no clock exchange can see: half the one-way asymmetry the proxy added to the
// clock sample each app kept (its shortest trip), host minus member.
//
//   node bench/reveal/reveal-bench.mjs <build folder> [trials per case]
import { mkdirSync, rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { startApp } from "../../tests/e2e/harness.mjs";
import {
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

// Delays per clock call, by role; `null` adds nothing.
const cases = [
  { name: "no delay", host: null, member: null },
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

  // The sample of an app's first three clock calls after `from` that the app keeps: the shortest
  // trip as the proxy saw it (the loopback adds about the same to every call).
  const kept = (user, from) => {
    const calls = proxy.log
      .filter((c) => c.user === user && c.at >= from)
      .slice(0, 3);
    if (calls.length < 3) return null;
    const trip = (c) => c.request + c.upstream + c.response;
    return calls.reduce((best, c) => (trip(c) < trip(best) ? c : best));
  };

  console.log(
    "case | trial | start difference ms, host ahead (p10, p90 of pairs) | bound: unseen asymmetry ms | gap ms | kept trips host/member ms | rate host/member",
  );
  const summary = [];
  for (const c of cases) {
    current = { host: c.host, member: c.member };
    const gaps = [];
    const differences = [];
    for (let trial = 1; trial <= trials; trial++) {
      const from = performance.now();
      await api.rpc(host, "schedule_reveal", { p_session: session });
      // The new run first counts down on both, then plays.
      for (const side of Object.values(sides))
        await side.actions.waitStatus(
          (s) => s.running && s.positionMs < 0,
          20000,
        );
      await sides.host.actions.waitStatus(
        (s) => s.running && s.positionMs > 300,
        40000,
      );
      const [a, b] = await Promise.all([
        sampleTimeline(sides.host.app, 2000),
        sampleTimeline(sides.member.app, 2000),
      ]);
      const errors = await Promise.all(
        Object.values(sides).map(
          async (s) => (await s.actions.invoke("audio_status")).value.error,
        ),
      );
      const keptHost = kept(host.id, from);
      const keptMember = kept(member.id, from);
      if (errors.some(Boolean) || !keptHost || !keptMember) {
        console.log(
          `${c.name} | ${trial} | discarded: ${errors.filter(Boolean).join(" / ") || "clock calls missing"}`,
        );
        continue;
      }
      const agreement = compareTimelines(a, b);
      const bound =
        (keptHost.request - keptHost.response) / 2 -
        (keptMember.request - keptMember.response) / 2;
      const trip = (k) => (k.request + k.upstream + k.response).toFixed(1);
      gaps.push(Math.abs(agreement.median - bound));
      differences.push(Math.abs(agreement.median));
      console.log(
        `${c.name} | ${trial} | ${agreement.median.toFixed(1)} (p10 ${agreement.p10.toFixed(1)}, p90 ${agreement.p90.toFixed(1)}) | ${bound.toFixed(1)} | ${Math.abs(agreement.median - bound).toFixed(1)} | ${trip(keptHost)}/${trip(keptMember)} | ${agreement.rateA.toFixed(3)}/${agreement.rateB.toFixed(3)}`,
      );
    }
    summary.push({ name: c.name, gaps, differences });
  }
  console.log(
    "\ncase | trials | mean / max gap to the bound ms | mean / max |start difference| ms",
  );
  const mean = (v) => v.reduce((s, x) => s + x, 0) / v.length;
  for (const s of summary) {
    if (!s.gaps.length) {
      console.log(`${s.name} | 0 | – | –`);
      continue;
    }
    console.log(
      `${s.name} | ${s.gaps.length} | ${mean(s.gaps).toFixed(1)} / ${Math.max(...s.gaps).toFixed(1)} | ${mean(s.differences).toFixed(1)} / ${Math.max(...s.differences).toFixed(1)}`,
    );
  }
  console.log(
    "goals: gap to the bound <= 2 ms (asymmetry); |start difference| <= 5 ms (symmetric jitter only).",
  );
} finally {
  for (const app of apps) await app.stop();
  for (const stop of stops.reverse()) await stop();
  rmSync(scratch, { recursive: true, force: true });
}
