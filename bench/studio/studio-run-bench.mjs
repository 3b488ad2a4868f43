// The studio's status poll in the real app window while a real run plays on a private PulseAudio
// loopback: round trip of `audio_status` through the bridge beside `runtime_info` (same app, same
// run), and the CPU of the app's processes (app + web processes, /proc/<pid>/stat) while the open
// studio follows the engine status during the run and while it sits idle (goals: ≤ 15 % of one
// core during the run, ≤ 1 % idle). The library page of the same app is the CPU reference; a
// second app with compositing left at WebKit's default shows what software compositing under
// Xvfb costs (the app composites only where a GPU does it). The backend is the studio test's:
// PostgreSQL, the gateway on 55421, the real worker.
//
//   node tests/e2e/ports-lock.mjs node bench/studio/studio-run-bench.mjs <build folder> [seconds per CPU phase] [round trips] [--shipped-only]
//
// `--shipped-only` leaves out the compositing reference (half the time, for comparing changes).
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { descendantPids } from "../../tests/e2e/harness.mjs";
import { startMemberApp } from "../../tests/e2e/studio-app.mjs";
import {
  bandOf,
  generateSong,
  readySongByWorker,
  recordingSession,
  removeScratch,
  saveChartWithLines,
  signUp,
  startStudioBackend,
} from "../../tests/e2e/studio-backend.mjs";

const repo = resolve(import.meta.dirname, "../..");
const flags = process.argv.slice(2).filter((arg) => arg.startsWith("--"));
const [buildArg, secondsArg, tripsArg] = process.argv
  .slice(2)
  .filter((arg) => !arg.startsWith("--"));
const build = resolve(buildArg ?? "build");
const seconds = Number(secondsArg ?? 10);
const trips = Number(tripsArg ?? 300);
const shippedOnly = flags.includes("--shipped-only");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ticksPerSecond = 100; // USER_HZ on Linux

function ticksOf(pid) {
  try {
    const fields = readFileSync(`/proc/${pid}/stat`, "utf8")
      .split(") ")[1]
      .split(" ");
    return Number(fields[11]) + Number(fields[12]); // utime, stime
  } catch {
    return 0; // ended meanwhile
  }
}

function nameOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return String(pid);
  }
}

// The app's own process and every process it started (the web and network processes), each as
// % of one core over the phase.
async function cpuPercent(app) {
  const pids = [app.appPid(), ...descendantPids(app.appPid())];
  const before = pids.map(ticksOf);
  await sleep(seconds * 1000);
  const share = pids.map(
    (pid, i) => ((ticksOf(pid) - before[i]) / ticksPerSecond / seconds) * 100,
  );
  return {
    total: share.reduce((a, b) => a + b, 0),
    parts: pids
      .map((pid, i) => `${nameOf(pid)} ${share[i].toFixed(1)}`)
      .join(", "),
  };
}

const percentile = (sorted, p) =>
  sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];

// Batches of ten sequential calls (the web view's clock has a resolution of 1 ms), the two
// commands interleaved batch by batch so both see the same moments of the run.
const roundTrips = (app) =>
  app.executeAsync(
    `const [count, done] = arguments;
     (async () => {
       const out = { audio_status: [], runtime_info: [] };
       for (let i = 0; i < count / 10; i++)
         for (const name of Object.keys(out)) {
           const t = performance.now();
           for (let j = 0; j < 10; j++) await window.__LYRAFOLD__.invoke(name, {});
           out[name].push((performance.now() - t) / 10);
         }
       for (const list of Object.values(out)) list.sort((a, b) => a - b);
       done(out);
     })();`,
    [trips],
  );

// How often the page changed during 5 s of the run: status pushes that touched the page (each one a
// rendering update and a repaint) and the DOM mutations they made. Unlike the CPU figures these do
// not depend on what else the machine does.
const pageChanges = (app) =>
  app.executeAsync(
    `const done = arguments[arguments.length - 1];
     let updates = 0, mutations = 0;
     const observer = new MutationObserver((records) => {
       updates += 1;
       mutations += records.length;
     });
     observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
     setTimeout(() => {
       observer.disconnect();
       done({ updates: updates / 5, mutations: mutations / 5 });
     }, 5000);`,
  );

const scratch = join(repo, "var", `studio-bench-${process.pid}`);
const pulseDir = join(scratch, "pulse");
const pulse = execFileSync(
  join(repo, "scripts/pulse-fixture.sh"),
  ["start", pulseDir],
  {
    encoding: "utf8",
  },
).trim();
let stack;
let app;
try {
  stack = await startStudioBackend({
    repo,
    scratch,
    workerBinary: join(build, "lyrafold-worker"),
  });
  const members = [
    await signUp(stack, "bench-a"),
    await signUp(stack, "bench-b"),
  ];
  const band = await bandOf(members);
  // The run must outlast both measurements during it.
  const runSeconds = seconds + 20;
  const song = await readySongByWorker(
    stack,
    members[0],
    band,
    generateSong(join(scratch, "song.wav"), runSeconds + 10),
    "Messlied",
  );
  const saved = await saveChartWithLines(
    members[0],
    song,
    ["P1", "P2"],
    [
      ["lang", 5000, 5000 + runSeconds * 1000, ["P1"]],
      ["kurz", 6000 + runSeconds * 1000, 7000 + runSeconds * 1000, ["P2"]],
    ],
  );
  const session = await recordingSession(members, song, saved.version);
  console.log(
    `studio in the real app window, session ${session}, runs of ${runSeconds + 4.3} s`,
  );
  // As shipped, and with compositing at WebKit's default as a reference: under Xvfb every
  // composite runs in software (llvmpipe), which a desktop with a graphics card does not pay.
  const variants = [
    ["as shipped", ["--shipped-tuning"]],
    ["compositing at WebKit's default", []],
  ].slice(0, shippedOnly ? 1 : 2);
  for (const [variant, extra] of variants) {
    app = await startMemberApp({
      binary: join(build, "tests/shell/lyrafold-automation"),
      scratch: join(
        scratch,
        `app-${variants.findIndex(([v]) => v === variant)}`,
      ),
      artifactsDir: join(build, "test-artifacts"),
      pulseServer: pulse,
      args: ["--automation", ...extra],
    });
    await app.signIn(members[0]);
    await sleep(5000); // start-up settles
    const library = await cpuPercent(app);
    await app.openSession("Messlied");
    await app.tickHeadphones();
    await app.clickButton("Instrumental laden");
    await app.waitText("Instrumental und Guide sind lokal bereit.", 60_000);

    await sleep(5000); // loading settles
    const idle = await cpuPercent(app);

    await app.clickButton("Alle meine Zeilen");
    // A record run gives the stage the window.
    await app.waitFor(
      `return document.querySelector(".run-stage-phase")?.textContent === "Aufnahme"`,
      30_000,
    );
    const running = await cpuPercent(app);
    const changes = await pageChanges(app);
    const times = await roundTrips(app);
    const stillRunning = await app.running();
    const status = (await app.invoke("audio_status")).value;
    await app.stop();
    app = undefined;

    console.log(`${variant}:`);
    console.log(
      `  round trips through the bridge during the run (${trips} each, ms per call over batches of 10):`,
    );
    for (const [name, sorted] of Object.entries(times))
      console.log(
        `    ${name.padEnd(13)} p50 ${percentile(sorted, 50).toFixed(2)}  p99 ${percentile(sorted, 99).toFixed(2)}`,
      );
    console.log(
      `    audio_status / runtime_info at p50: ${(percentile(times.audio_status, 50) / percentile(times.runtime_info, 50)).toFixed(2)}` +
        `  (run still going when done: ${stillRunning}, phase ${status.phase})`,
    );
    console.log(
      `  page changes during the run, per second: ${changes.updates.toFixed(1)} updates, ${changes.mutations.toFixed(1)} DOM mutations`,
    );
    console.log(
      `  CPU of the app's processes, % of one core over ${seconds} s:`,
    );
    const phases = [
      ["library, no studio", library],
      ["studio open, idle", idle],
      ["studio during the run", running],
    ];
    for (const [name, cpu] of phases)
      console.log(
        `    ${name.padEnd(22)} ${cpu.total.toFixed(2).padStart(7)}   (${cpu.parts})`,
      );
  }
  console.log(`goals: studio open, idle ≤ 1; during the run ≤ 15`);
} catch (error) {
  if (app)
    console.error(
      `screen at the failure: ${await app.shot("studio-bench-failure").catch(() => "none")}`,
    );
  throw error;
} finally {
  await app?.stop();
  await stack?.stop();
  execFileSync(join(repo, "scripts/pulse-fixture.sh"), ["stop", pulseDir]);
  removeScratch(scratch);
}
