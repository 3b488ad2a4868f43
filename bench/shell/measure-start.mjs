// Cold start of one desktop binary under a given X display: exec → the first line matching
// `readyPattern` on its standard output or error, then RSS and PSS of its process tree 1.5 s
// later. Shared by the shell and the package start-up benchmarks.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { descendantPids } from "../../tests/e2e/harness.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function memoryKb(pids) {
  let rss = 0;
  let pss = 0;
  for (const pid of pids) {
    try {
      const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      rss += Number(/^Rss:\s+(\d+)/m.exec(text)?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(text)?.[1] ?? 0);
    } catch {
      // ended meanwhile
    }
  }
  return { rss, pss };
}

export async function measure(binary, readyPattern, env, args = []) {
  const scratch = mkdtempSync(join(tmpdir(), "lyrafold-bench-"));
  const started = process.hrtime.bigint();
  const child = spawn(binary, args, {
    env: {
      ...env,
      XDG_DATA_HOME: join(scratch, "data"),
      XDG_CACHE_HOME: join(scratch, "cache"),
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  const readyMs = await new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error(`${binary} not ready after 30 s: ${log}`)),
      30000,
    );
    // GLib writes debug lines to standard output, the bare window to standard error.
    const onData = (chunk) => {
      log += chunk;
      if (readyPattern.test(log)) {
        clearTimeout(timer);
        resolve(Number(process.hrtime.bigint() - started) / 1e6);
      }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", onData);
    child.once("exit", (code) =>
      reject(new Error(`${binary} exited (${code}): ${log}`)),
    );
  });
  await sleep(1500);
  const pids = [child.pid, ...descendantPids(child.pid)];
  const memory = memoryKb(pids);
  child.removeAllListeners("exit");
  const children = descendantPids(child.pid);
  child.kill("SIGTERM");
  await new Promise((resolve) =>
    child.exitCode !== null ? resolve() : child.once("exit", resolve),
  );
  for (const pid of children) {
    try {
      process.kill(pid, "SIGTERM");
    } catch {
      // gone with its parent
    }
  }
  rmSync(scratch, { recursive: true, force: true });
  return { readyMs, processes: pids.length, ...memory };
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
