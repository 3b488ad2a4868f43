// Figures of the interface, each beside a reference measured in the same run:
//   1. every built asset: raw, gzip and Brotli (quality 11, as the asset table stores it);
//   2. first load in Chromium of the preview build to an interactive entry screen (the sign-in
//      button enabled, after the default configuration came from a local gateway), beside a
//      one-button page;
//   3. the desktop app's start to the entry screen (automation app under WebDriver, Xvfb) beside
//      the bare WebKitGTK window of the shell benchmark (exec → its page's first request).
//
//   bench/ui/run.sh [build folder] [runs]
import { spawn } from "node:child_process";
import {
  mkdirSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
} from "node:fs";
import { join, resolve } from "node:path";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";
import { launchBrowser } from "../../ui/e2e/chromium.ts";
import { startDatabase } from "../../ui/e2e/database.ts";
import { startGateway } from "../../ui/e2e/gateway.ts";
import { buildPreview } from "../../ui/e2e/preview.ts";
import { freePort } from "../../ui/e2e/processes.ts";
import { startApp, startXvfb } from "../../tests/e2e/harness.mjs";

const repo = resolve(import.meta.dirname, "../..");
const uiDir = join(repo, "ui");
const build = resolve(process.argv[2] ?? join(repo, "build"));
const runs = Number(process.argv[3] ?? 5);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (values) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => (bytes / 1024).toFixed(1).padStart(8);

function assetSizes(dist) {
  console.log(`\nAssets of ${dist} (KB)`);
  console.log(
    `${"file".padEnd(36)} ${"raw".padStart(8)} ${"gzip".padStart(8)} ${"brotli".padStart(8)}  brotli/raw`,
  );
  const files = [
    "index.html",
    ...readdirSync(join(dist, "assets")).map((f) => `assets/${f}`),
  ];
  const total = { raw: 0, gzip: 0, brotli: 0 };
  for (const file of files) {
    const bytes = readFileSync(join(dist, file));
    const sizes = {
      raw: bytes.length,
      gzip: gzipSync(bytes, { level: 9 }).length,
      brotli: brotliCompressSync(bytes, {
        params: { [constants.BROTLI_PARAM_QUALITY]: 11 },
      }).length,
    };
    for (const key of Object.keys(total)) total[key] += sizes[key];
    console.log(
      `${file.padEnd(36)} ${kb(sizes.raw)} ${kb(sizes.gzip)} ${kb(sizes.brotli)}  ${(sizes.brotli / sizes.raw).toFixed(2)}`,
    );
  }
  console.log(
    `${`all ${files.length} entries`.padEnd(36)} ${kb(total.raw)} ${kb(total.gzip)} ${kb(total.brotli)}  ${(total.brotli / total.raw).toFixed(2)}`,
  );
}

async function chromiumFirstLoad(previewUrl) {
  const browser = await launchBrowser();
  const reference =
    "data:text/html,<!doctype html><title>x</title><button>Anmelden</button>";
  const times = { reference: [], app: [] };
  try {
    for (let run = 0; run < runs; run++) {
      for (const [name, url] of [
        ["reference", reference],
        ["app", previewUrl],
      ]) {
        const context = await browser.newContext({
          viewport: { width: 1280, height: 880 },
        });
        const page = await context.newPage();
        const started = performance.now();
        await page.goto(url);
        await page
          .getByRole("button", { name: "Anmelden" })
          .and(page.locator(":enabled"))
          .waitFor();
        times[name].push(performance.now() - started);
        await context.close();
      }
    }
  } finally {
    await browser.close();
  }
  const [ref, app] = [median(times.reference), median(times.app)];
  console.log(`\nChromium, fresh context each run, ${runs} runs (median)`);
  console.log(
    `one-button page → button                 ${ref.toFixed(0).padStart(6)} ms`,
  );
  console.log(
    `preview build → interactive entry screen ${app.toFixed(0).padStart(6)} ms   ×${(app / ref).toFixed(1)}`,
  );
}

async function bareWindowMs(display) {
  const scratch = join(repo, "var", `bench-bare-${process.pid}`);
  const started = performance.now();
  const child = spawn(join(build, "bench/shell/bench-bare-window"), [], {
    env: {
      ...process.env,
      DISPLAY: display,
      XDG_DATA_HOME: join(scratch, "data"),
      XDG_CACHE_HOME: join(scratch, "cache"),
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  const ms = await new Promise((resolveReady, reject) => {
    const timer = setTimeout(
      () => reject(new Error(`bare window not ready: ${log}`)),
      30000,
    );
    const onData = (chunk) => {
      log += chunk;
      if (/^ready$/m.test(log)) {
        clearTimeout(timer);
        resolveReady(performance.now() - started);
      }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", onData);
  });
  child.kill("SIGTERM");
  await new Promise((r) =>
    child.exitCode !== null ? r() : child.once("exit", r),
  );
  rmSync(scratch, { recursive: true, force: true });
  return ms;
}

async function appStart() {
  const binary = join(build, "tests/shell/lyrafold-automation");
  const xvfb = await startXvfb();
  const bare = [];
  const app = [];
  try {
    for (let run = 0; run < runs; run++) {
      bare.push(await bareWindowMs(xvfb.display));
      // startApp brings its own Xvfb and driver; the app's share begins with the session request.
      const instance = await startApp({ binary });
      const sessionReady = performance.now();
      try {
        await instance.waitFor(
          `return [...document.querySelectorAll("button")].some((b) => b.textContent === "Anmelden" && !b.disabled)`,
          30000,
        );
        const session = instance.sessionStartedMs;
        app.push({
          total: session + performance.now() - sessionReady,
          session,
        });
      } finally {
        await instance.stop();
      }
    }
  } finally {
    await xvfb.stop();
  }
  const ref = median(bare);
  const total = median(app.map((a) => a.total));
  const session = median(app.map((a) => a.session));
  console.log(`\nDesktop app under Xvfb (llvmpipe), ${runs} runs (median)`);
  console.log(
    `bare WebKitGTK window: exec → page script      ${ref.toFixed(0).padStart(6)} ms`,
  );
  console.log(
    `lyrafold: start → interactive entry screen     ${total.toFixed(0).padStart(6)} ms   ×${(total / ref).toFixed(1)}`,
  );
  console.log(
    `  of which the WebDriver session (exec, window, first load) ${session.toFixed(0).padStart(5)} ms`,
  );
}

const varDir = join(repo, "var", `ui-bench-${process.pid}`);
mkdirSync(varDir, { recursive: true });
let database;
let gateway;
let preview;
try {
  database = await startDatabase(repo, join(varDir, "pg"), "lyrafold_ui_bench");
  assetSizes(join(uiDir, "dist"));
  // The automation app's default server: the fixed test port (run.sh holds the port lock).
  const previewPort = await freePort();
  gateway = await startGateway({
    repo,
    varDir: join(varDir, "gateway"),
    pgPort: database.port,
    db: database.db,
    corsOrigins: [`http://127.0.0.1:${previewPort}`],
    port: 55421,
  });
  preview = await buildPreview(
    uiDir,
    join(varDir, "ui-dist"),
    gateway.url,
    previewPort,
  );
  await chromiumFirstLoad(preview.url);
  if (
    statSync(join(build, "tests/shell/lyrafold-automation"), {
      throwIfNoEntry: false,
    })
  )
    await appStart();
  else
    console.log(
      "\n(no automation app in the build folder: desktop start skipped)",
    );
} finally {
  await preview?.close();
  await gateway?.stop();
  await database?.stop();
  rmSync(varDir, { recursive: true, force: true });
  await sleep(0);
}
