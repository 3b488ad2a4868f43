// Cold start of the installed release build (/usr/bin/lyrafold from the lyrafold package) beside
// the development build and the bare WebKitGTK window, alternating runs under one Xvfb.
//
//   node bench/package/startup-installed.mjs <development build folder> [runs]
//
// Start: exec → the entry module's first command (runtime_info) for both apps, the bare page's
// one request for the bare window. Memory: RSS and PSS of the process tree 1.5 s later.
import { join } from "node:path";
import { startXvfb } from "../../tests/e2e/harness.mjs";
import { measure, median } from "../shell/measure-start.mjs";

const build = process.argv[2] ?? "build";
const runs = Number(process.argv[3] ?? 5);

const xvfb = await startXvfb();
try {
  const env = { ...process.env, DISPLAY: xvfb.display };
  delete env.WAYLAND_DISPLAY;
  const appEnv = { ...env, G_MESSAGES_DEBUG: "lyrafold" };
  const subjects = [
    {
      name: "bare WebKitGTK window",
      binary: join(build, "bench/shell/bench-bare-window"),
      ready: /^ready$/m,
      env,
    },
    {
      name: "development build",
      binary: join(build, "lyrafold"),
      ready: /command runtime_info/,
      env: appEnv,
    },
    {
      name: "installed release",
      binary: "/usr/bin/lyrafold",
      ready: /command runtime_info/,
      env: appEnv,
    },
  ];
  const samples = new Map(subjects.map((s) => [s.name, []]));
  for (let run = 0; run < runs; run++)
    for (const s of subjects)
      samples.get(s.name).push(await measure(s.binary, s.ready, s.env));

  console.log(
    `Installed start-up, ${runs} alternating runs each (median), Xvfb ${xvfb.display}, llvmpipe`,
  );
  console.log(
    `${"".padEnd(24)} ${"first run".padStart(10)} ${"median".padStart(9)} ${"× bare".padStart(7)} ${"RSS".padStart(9)} ${"PSS".padStart(9)}`,
  );
  const bareMs = median(samples.get(subjects[0].name).map((m) => m.readyMs));
  for (const s of subjects) {
    const m = samples.get(s.name);
    const ready = median(m.map((x) => x.readyMs));
    console.log(
      `${s.name.padEnd(24)} ${m[0].readyMs.toFixed(0).padStart(7)} ms ${ready.toFixed(0).padStart(6)} ms ` +
        `${(ready / bareMs).toFixed(2).padStart(7)} ${(median(m.map((x) => x.rss)) / 1024).toFixed(1).padStart(6)} MB ` +
        `${(median(m.map((x) => x.pss)) / 1024).toFixed(1).padStart(6)} MB`,
    );
  }
} finally {
  await xvfb.stop();
}
