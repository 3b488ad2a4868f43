// The shared reveal with real app windows on a private PulseAudio loopback: the host starts the mix
// in the app, the real worker mixes the handed-in takes, a third member's mix library lists the
// mix live, then host and member prepare their players, the host schedules the reveal and both
// engines play it. Their position timelines, sampled at the same wall instants, must agree; the
// downloads land in each app's own folder, byte for byte the stored files.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { startApp } from "./harness.mjs";
import {
  clearClockReadings,
  clockReadings,
  compareTimelines,
  lateness,
  sampleTimeline,
  windowActions,
} from "./reveal-app.mjs";
import { backendApi } from "./reveal-backend.mjs";
import {
  bandOfThree,
  chartFor,
  handedInSession,
  readySong,
} from "./reveal-session.mjs";
import {
  appFolders,
  startBackend,
  startPulse,
  startWorker,
} from "./reveal-stack.mjs";

const binary = process.env.LYRAFOLD_AUTOMATION_BINARY;
const workerBinary = process.env.LYRAFOLD_WORKER_BINARY;
const artifactsDir = process.env.LYRAFOLD_ARTIFACTS_DIR;
assert.ok(binary, "LYRAFOLD_AUTOMATION_BINARY names the automation executable");
assert.ok(workerBinary, "LYRAFOLD_WORKER_BINARY names the processing worker");
const repo = resolve(import.meta.dirname, "../..");
const songSeconds = 12;

let scratch;
let backend;
let pulse;
let worker;
let api;
let band;
let session;
const apps = {};
const folders = {};

before(async () => {
  // Under var/ like every cluster of the project: PostgreSQL runs as its own user and must reach it.
  scratch = join(repo, "var", `reveal-window-${process.pid}`);
  mkdirSync(scratch, { recursive: true });
  pulse = startPulse(repo, join(scratch, "pulse"));
  backend = await startBackend(repo, scratch, {
    port: 55421,
    db: "lyrafold_reveal",
  });
  api = backendApi(backend.gateway);
  band = await bandOfThree(api, "reveal");
  const chart = chartFor("Mondlicht", songSeconds, [
    ["l1", 1, "P1"],
    ["l2", 4, "P2"],
    ["l3", 8, "P1"],
  ]);
  const song = await readySong(api, band, "Mondlicht", songSeconds, chart);
  session = await handedInSession(api, band, song);
  worker = startWorker(workerBinary, backend.gateway, "reveal-mixer");
});

after(async () => {
  for (const app of Object.values(apps)) await app?.stop();
  await worker?.stop();
  await backend?.stop();
  pulse?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function openApp(name, user) {
  folders[name] = appFolders(scratch, name, pulse.server);
  const app = await startApp({
    binary,
    artifactsDir,
    env: folders[name].env,
    prepare: folders[name].prepare,
  });
  apps[name] = app;
  await app.setScriptTimeout(30000);
  const actions = windowActions(app);
  await actions.signIn(user);
  return { app, actions };
}

async function stopApp(name) {
  await apps[name].stop();
  delete apps[name];
}

test("the host starts the mix in the app, the worker mixes it, and a third member's library lists it live", async () => {
  const [host, , third] = band.members;
  const library = await openApp("third", third);
  await library.actions.clickButton("Eure Mixe");
  await library.actions.waitText("Euer erster Mix wartet auf euch.");

  // The library page notes itself when the entry appears: the driver's polling, slow on a busy
  // machine, stays out of the measured time.
  await library.app.execute(
    `window.__mixSeen = null;
     const entry = () => [...document.querySelectorAll("li")].some((li) => li.textContent.startsWith("Mondlicht"));
     new MutationObserver((_, observer) => {
       if (!entry()) return;
       window.__mixSeen = Date.now();
       observer.disconnect();
     }).observe(document.body, { childList: true, subtree: true, characterData: true });`,
  );

  const { app, actions } = await openApp("host", host);
  await actions.openSession(session);
  await actions.waitText("Euer Mix, euer Geschmack");
  await actions.clickButton("Mix starten");
  await actions.waitText("Euer Song nimmt Form an");
  await app.screenshot("reveal-mixing");

  const seen = await library.app.waitFor(`return window.__mixSeen`, 90000);
  const entry = await library.app.execute(
    `return [...document.querySelectorAll("li")].map((li) => li.textContent).find((t) => t.startsWith("Mondlicht"))`,
  );
  assert.match(
    entry,
    /^MondlichtDie Testband · \d{1,2}\.\d{1,2}\.\d{4} · 0:12/,
  );
  const [job] = await api.select(
    api.service,
    "jobs",
    `select=status,error_message&session_id=eq.${session}&kind=eq.mix`,
  );
  assert.deepEqual(job, { status: "done", error_message: null }, worker.log());
  // Live: through the library's change feed, well before its 15-second timer could bring it.
  const [mix] = await api.select(
    api.service,
    "mixes",
    `select=created_at&session_id=eq.${session}`,
  );
  assert.ok(
    seen - Date.parse(mix.created_at) < 5000,
    `${mix.created_at} seen ${new Date(seen).toISOString()}`,
  );
  await library.actions.painted();
  await library.app.screenshot("reveal-mix-library");
  await stopApp("third");

  // The move to done reaches the host's panel with the session row: the player appears.
  await actions.waitButton("Player vorbereiten", 60000);
  await app.screenshot("reveal-panel-done");
});

async function prepare(name, user) {
  const opened = apps[name]
    ? { app: apps[name], actions: windowActions(apps[name]) }
    : await openApp(name, user);
  await opened.actions.openSession(session);
  await opened.actions.clickButton("Player vorbereiten");
  await opened.actions.waitText(
    "Player vorbereitet. Du kannst allein hören oder beim gemeinsamen Reveal dabei sein.",
  );
  return opened;
}

// The player with its stage at the top of the window, for the screenshots.
const stageInView = (app) =>
  app.execute(
    `document.querySelector(".reveal-player").scrollIntoView({ block: "start" })`,
  );

const status = async (actions) => (await actions.invoke("audio_status")).value;

// How closely each app says it meets the start ("Synchron auf ± N ms" beside the countdown).
const reportedUncertainty = async (app) => {
  const text = await app.waitFor(
    `return document.querySelector(".stage-sync")?.textContent`,
    30000,
  );
  const match = /^Synchron auf ± (\d+) ms$/.exec(text);
  assert.ok(match, text);
  return Number(match[1]);
};

// What the engines and this comparison add beyond the clock estimates: each engine's playing
// instants come from the sound server's timing reports, and its schedule drifts from the stream's
// clock by up to 18 frames (0.4 ms) over a countdown (logged on this machine under load 10-20);
// the readings are stamped by the engines themselves.
const engineAllowanceMs = 2;

// One reveal: schedule, countdown on both, then both timelines sampled together while they play.
async function reveal(host, member, attempt) {
  for (const side of [host, member]) await clearClockReadings(side.app);
  await host.actions.clickButton("Gemeinsamen Reveal starten");
  for (const side of [host, member])
    await side.actions.waitText("Der Vorhang öffnet sich in …", 30000);
  const reported = [
    await reportedUncertainty(host.app),
    await reportedUncertainty(member.app),
  ];
  await stageInView(member.app);
  await member.actions.painted();
  await member.app.screenshot(`reveal-countdown-${attempt}`);
  const [{ reveal_at: revealAt }] = await api.select(
    api.service,
    "sessions",
    `select=reveal_at&id=eq.${session}`,
  );
  await host.actions.waitStatus((s) => s.positionMs > 500 || !s.running, 40000);
  const [a, b] = await Promise.all([
    sampleTimeline(host.app, 3000),
    sampleTimeline(member.app, 3000),
  ]);
  const errors = [await status(host.actions), await status(member.actions)]
    .map((s) => s.error)
    .filter(Boolean);
  // The shortest trip of each engine's server clock readings.
  const trips = [];
  for (const side of [host, member])
    trips.push(
      (await clockReadings(side.app)).map(
        (r) => Math.round(r.tripMs * 10) / 10,
      ),
    );
  const late = [a, b].map(
    (t) => Math.round(lateness(t, Date.parse(revealAt)) * 10) / 10,
  );
  return { a, b, errors, trips, reported, late };
}

// One reveal: it must play through, and its timelines must agree within the apps' own bound.
async function revealAgreeing(h, m, label) {
  const run = await reveal(h, m, label);
  assert.deepEqual(run.errors, [], "the reveal plays through");
  const agreement = compareTimelines(run.a, run.b);
  console.log(
    `reveal ${label}`,
    JSON.stringify(agreement),
    `reported ± ms host ${run.reported[0]} member ${run.reported[1]}`,
    `late against the reveal ms host ${run.late[0]} member ${run.late[1]}`,
    `kept server clock trips ms host ${run.trips[0]} member ${run.trips[1]}`,
  );
  const bound = run.reported[0] + run.reported[1] + engineAllowanceMs;
  const shown = JSON.stringify({
    ...agreement,
    bound,
    reported: run.reported,
    clockTrips: run.trips,
  });
  // Both really play: each position advances with the wall clock.
  assert.ok(agreement.keptPace, shown);
  assert.ok(agreement.pairs >= 50, shown);
  // The product's own promise: each app meets the server's moment within what it reports.
  assert.ok(Math.abs(agreement.offset) <= bound, shown);
}

async function stopBoth(h, m) {
  for (const side of [h, m]) {
    if ((await status(side.actions)).running)
      await side.actions.clickButton("Stoppen");
    await side.actions.waitStatus((s) => !s.running);
  }
}

test("host and member prepare, the host schedules, and both play the reveal on the same timeline", async () => {
  const [host, member] = band.members;
  const h = await prepare("host", host);
  const m = await prepare("member", member);
  await h.actions.waitText("2 Player vorbereitet.");
  await stageInView(h.app);
  await h.actions.painted();
  await h.app.screenshot("reveal-prepared");

  await revealAgreeing(h, m, "band");
  // The stage under the position: the third line, credited to the voice the worker mixed in.
  await h.app.waitFor(
    `return document.querySelector(".reveal-stage.playing .stage-line")?.textContent === "Zeile l3"`,
    15000,
  );
  assert.equal(
    await h.app.execute(
      `return document.querySelector(".stage-credits").textContent`,
    ),
    "Anna",
  );
  await stageInView(h.app);
  await h.actions.painted();
  await h.app.screenshot("reveal-playing");
});

test("a member whose computer clock is two minutes ahead still starts on the band's timeline", async () => {
  const [h, m] = ["host", "member"].map((name) => ({
    app: apps[name],
    actions: windowActions(apps[name]),
  }));
  await stopBoth(h, m);
  // The member's page reads a wall clock two minutes ahead of the server's, as a machine whose
  // clock is set wrong does: the date and the time origin its stamps are counted from.
  await m.app.execute(
    `const shift = 120000;
     const RealDate = Date;
     class ShiftedDate extends RealDate {
       constructor(...args) { if (args.length === 0) super(RealDate.now() + shift); else super(...args); }
       static now() { return RealDate.now() + shift; }
     }
     window.Date = ShiftedDate;
     window.__trueTimeOrigin = performance.timeOrigin;
     Object.defineProperty(performance, "timeOrigin", { value: performance.timeOrigin + shift });`,
  );
  assert.ok(
    (await m.app.execute(`return Date.now()`)) - Date.now() > 110000,
    "the member's clock runs ahead",
  );
  await revealAgreeing(h, m, "clock-ahead");
});

test("WAV and MP3 land in each app's own downloads folder, byte for byte the stored files", async () => {
  const [mix] = await api.select(
    api.service,
    "mixes",
    `select=wav_path,mp3_path&session_id=eq.${session}`,
  );
  const stored = {
    WAV: await api.download(api.service, "mixes", mix.wav_path),
    MP3: await api.download(api.service, "mixes", mix.mp3_path),
  };
  for (const name of ["host", "member"]) {
    const actions = windowActions(apps[name]);
    for (const format of ["WAV", "MP3"]) {
      const path = await actions.download(format);
      assert.equal(dirname(path), folders[name].downloads);
      assert.match(
        path,
        new RegExp(
          `/Lyrafold-Mondlicht-[0-9a-f-]{36}\\.${format.toLowerCase()}$`,
        ),
      );
      assert.ok(readFileSync(path).equals(stored[format]), `${name} ${format}`);
    }
  }
});
