// The studio's status poll in the real app window: round trip of `audio_status` through the
// bridge beside `runtime_info` (the cheapest command), and the CPU of the app's processes while
// a page script polls every 100 ms with one request in flight (as the studio does) beside idle.
// No run plays: the engine is idle, as between takes. The web view's clock has a resolution of
// 1 ms, so round trips are timed in batches of ten sequential calls.
//
//   node bench/studio/poll-bench.mjs <build folder> [round trips] [seconds per CPU phase]
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { descendantPids, startApp } from "../../tests/e2e/harness.mjs";

const build = process.argv[2] ?? "build";
const trips = Number(process.argv[3] ?? 300);
const seconds = Number(process.argv[4] ?? 10);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const ticksPerSecond = 100; // USER_HZ on Linux

function cpuTicks(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, "utf8")
        .split(") ")[1]
        .split(" ");
      total += Number(fields[11]) + Number(fields[12]); // utime, stime
    } catch {
      // ended meanwhile
    }
  }
  return total;
}

async function cpuPercent(app) {
  const pids = () => [app.appPid(), ...descendantPids(app.appPid())];
  const before = cpuTicks(pids());
  await sleep(seconds * 1000);
  return ((cpuTicks(pids()) - before) / ticksPerSecond / seconds) * 100;
}

const percentile = (sorted, p) =>
  sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];

const app = await startApp({
  binary: join(build, "tests/shell/lyrafold-automation"),
});
try {
  await app.setScriptTimeout(120_000);
  await app.waitFor("return !!window.__LYRAFOLD__", 20_000);
  const times = {};
  for (const name of ["runtime_info", "audio_status"]) {
    times[name] = await app.executeAsync(
      `const [name, count, done] = arguments;
       (async () => {
         const out = [];
         for (let i = 0; i < count / 10; i++) {
           const t = performance.now();
           for (let j = 0; j < 10; j++) await window.__LYRAFOLD__.invoke(name, {});
           out.push((performance.now() - t) / 10);
         }
         done(out.sort((a, b) => a - b));
       })();`,
      [name, trips],
    );
  }
  await sleep(5000); // start-up work settles
  const idle = await cpuPercent(app);
  await app.execute(
    `let waiting = false;
     window.__benchPoll = setInterval(() => {
       if (waiting) return;
       waiting = true;
       window.__LYRAFOLD__.invoke("audio_status", {}).finally(() => { waiting = false; });
     }, 100);`,
  );
  const polling = await cpuPercent(app);
  await app.execute("clearInterval(window.__benchPoll)");

  console.log(
    `round trips through the bridge (${trips} each, ms per call over batches of 10):`,
  );
  for (const [name, sorted] of Object.entries(times))
    console.log(
      `  ${name.padEnd(13)} p50 ${percentile(sorted, 50).toFixed(2)}  p99 ${percentile(sorted, 99).toFixed(2)}`,
    );
  console.log(
    `  audio_status / runtime_info at p50: ${(percentile(times.audio_status, 50) / percentile(times.runtime_info, 50)).toFixed(2)}`,
  );
  console.log(`CPU of the app's processes, % of one core over ${seconds} s:`);
  console.log(
    `  idle ${idle.toFixed(2)}  polling every 100 ms ${polling.toFixed(2)}  (goal: polling under 2)`,
  );
} finally {
  await app.stop();
}
