// The real processing worker against a test gateway, with its own scratch folder; `stop()` ends it
// by its PID (SIGKILL when it has not left 5 s after SIGTERM) and removes the folder.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export function startWorker(binary, gateway, name) {
  const scratch = mkdtempSync(join(tmpdir(), "lyrafold-worker-"));
  const child = spawn(binary, [], {
    env: {
      PATH: process.env.PATH,
      LYRAFOLD_WORKER_URL: gateway.url,
      LYRAFOLD_WORKER_SERVICE_KEY: gateway.serviceRoleKey,
      LYRAFOLD_WORKER_NAME: name,
      LYRAFOLD_WORKER_POLL_MS: "200",
      LYRAFOLD_WORKER_SCRATCH: scratch,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  child.stdout.on("data", (d) => (log += d));
  child.stderr.on("data", (d) => (log += d));
  const exited = new Promise((resolve) => child.once("exit", resolve));
  return {
    log: () => log,
    async stop() {
      if (child.exitCode === null && child.signalCode === null)
        child.kill("SIGTERM");
      const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
      await exited;
      clearTimeout(timer);
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}
