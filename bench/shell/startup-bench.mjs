// Start-up time, memory and executable size of the app beside a bare WebKitGTK window that
// loads a one-line page from a custom scheme, measured in the same run under one Xvfb.
//
//   node bench/shell/startup-bench.mjs <build folder> [runs] [--settings]
//
// --settings adds the app with each web view setting (and then all of them) left at WebKit's
// default, to show what each one buys and costs.
// Start: exec → the first request the page's script sends to the scheme handler (the app's
// entry module calls runtime_info at start; the bare page posts once). Memory: RSS and PSS
// summed over the process and its children (web and network processes), 1.5 s after that.
import { execFileSync } from "node:child_process";
import { rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startXvfb } from "../../tests/e2e/harness.mjs";
import { measure, median } from "./measure-start.mjs";

const build = process.argv[2] ?? "build";
const runs = Number(process.argv[3] ?? 5);
const perSetting = process.argv.includes("--settings");
// The settings the shell tunes (src/shell/gtk/webview_tuning.h), in its order.
const settingNames = [
  "compositing",
  "cache-model",
  "webgl",
  "media",
  "webaudio",
  "page-cache",
];

function strippedSize(binary) {
  const out = join(tmpdir(), `stripped-${process.pid}`);
  execFileSync("strip", ["-o", out, binary]);
  const size = statSync(out).size;
  rmSync(out);
  return size;
}

const xvfb = await startXvfb();
try {
  const env = { ...process.env, DISPLAY: xvfb.display };
  delete env.WAYLAND_DISPLAY;
  const appEnv = { ...env, G_MESSAGES_DEBUG: "lyrafold" };
  const variant = (name, args) => ({
    name,
    binary: join(build, "bench/shell/bench-lyrafold-tuning"),
    ready: /command runtime_info/,
    env: appEnv,
    args,
  });
  const subjects = [
    {
      name: "bare WebKitGTK window",
      binary: join(build, "bench/shell/bench-bare-window"),
      ready: /^ready$/m,
      env,
    },
    {
      name: "lyrafold",
      binary: join(build, "lyrafold"),
      ready: /command runtime_info/,
      env: appEnv,
    },
    ...(perSetting
      ? [
          variant("lyrafold, all at default", ["--default=all"]),
          ...settingNames.map((name) =>
            variant(`lyrafold, ${name} at default`, [`--default=${name}`]),
          ),
        ]
      : []),
  ];
  const results = new Map(subjects.map((s) => [s.name, []]));
  // Alternating runs, so that both see the same machine load and file cache.
  for (let run = 0; run < runs; run++) {
    for (const subject of subjects)
      results
        .get(subject.name)
        .push(
          await measure(
            subject.binary,
            subject.ready,
            subject.env,
            subject.args,
          ),
        );
  }

  const summary = subjects.map((subject) => {
    const samples = results.get(subject.name);
    return {
      name: subject.name,
      firstRunMs: samples[0].readyMs,
      readyMs: median(samples.map((s) => s.readyMs)),
      rssMb: median(samples.map((s) => s.rss)) / 1024,
      pssMb: median(samples.map((s) => s.pss)) / 1024,
      processes: samples[0].processes,
    };
  });
  const [bare, app] = summary;
  const row = (label, a, b, unit, digits = 0) =>
    console.log(
      `${label.padEnd(34)} ${a.toFixed(digits).padStart(9)} ${unit.padEnd(3)} ${b.toFixed(digits).padStart(9)} ${unit.padEnd(3)}  ×${(b / a).toFixed(2)}`,
    );
  console.log(
    `Shell benchmark, ${runs} alternating runs each (median), Xvfb ${xvfb.display}, llvmpipe`,
  );
  console.log(
    `${"".padEnd(34)} ${"bare".padStart(13)} ${"lyrafold".padStart(13)}  ratio`,
  );
  row(
    "exec → first page script (first run)",
    bare.firstRunMs,
    app.firstRunMs,
    "ms",
  );
  row("exec → first page script", bare.readyMs, app.readyMs, "ms");
  row("RSS, process tree after load", bare.rssMb, app.rssMb, "MB", 1);
  row("PSS, process tree after load", bare.pssMb, app.pssMb, "MB", 1);
  const bareSize = strippedSize(subjects[0].binary);
  const noUi = strippedSize(join(build, "bench/shell/bench-lyrafold-noui"));
  const withUi = strippedSize(subjects[1].binary);
  row(
    "executable (stripped) without UI",
    bareSize / 1024,
    noUi / 1024,
    "KB",
    1,
  );
  row("executable (stripped) with UI", bareSize / 1024, withUi / 1024, "KB", 1);
  console.log(
    `processes in the tree: bare ${bare.processes}, lyrafold ${app.processes}`,
  );
  if (perSetting) {
    console.log(
      `\nper setting, ratios to the bare window (first run, median start, RSS, PSS):`,
    );
    for (const subject of summary.slice(1))
      console.log(
        `  ${subject.name.padEnd(36)} ×${(subject.firstRunMs / bare.firstRunMs).toFixed(2)}  ×${(subject.readyMs / bare.readyMs).toFixed(2)}  ×${(subject.rssMb / bare.rssMb).toFixed(2)} (${subject.rssMb.toFixed(0)} MB)  ×${(subject.pssMb / bare.pssMb).toFixed(2)}`,
      );
  }
} finally {
  await xvfb.stop();
}
