// Starts the built lyrafold-worker against the test gateway and keeps its log.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { env } from "../tests/helpers.js";

export const workerBinary = process.env.LYRAFOLD_WORKER_BIN ?? "../../build/lyrafold-worker";
export const audioTool = process.env.LYRAFOLD_AUDIO_BIN ?? "../../build/lyrafold-audio";

export type RunningWorker = {
  name: string;
  process: ChildProcess;
  log: () => string;
  exited: Promise<number | null>;
  /** Sends the signal and waits for the exit; the exit code, or null after a kill. */
  stop: (signal?: NodeJS.Signals) => Promise<number | null>;
};

const running = new Set<RunningWorker>();

export function startWorker(name: string, settings: Record<string, string> = {}): RunningWorker {
  const scratch = mkdtempSync(join(tmpdir(), `worker-${name}-`));
  const child = spawn(workerBinary, [], {
    env: {
      PATH: process.env.PATH,
      LYRAFOLD_WORKER_URL: env.url,
      LYRAFOLD_WORKER_SERVICE_KEY: env.secrets.serviceRoleKey,
      LYRAFOLD_WORKER_NAME: name,
      LYRAFOLD_WORKER_POLL_MS: "100",
      LYRAFOLD_WORKER_SCRATCH: scratch,
      ...settings,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout!.on("data", (d: Buffer) => (output += d.toString()));
  child.stderr!.on("data", (d: Buffer) => (output += d.toString()));
  const exited = new Promise<number | null>((resolve) =>
    child.on("exit", (code) => {
      rmSync(scratch, { recursive: true, force: true });
      resolve(code);
    }),
  );
  const worker: RunningWorker = {
    name,
    process: child,
    log: () => output,
    exited,
    stop: async (signal = "SIGTERM") => {
      if (child.exitCode === null && child.signalCode === null) child.kill(signal);
      const code = await exited;
      running.delete(worker);
      return code;
    },
  };
  running.add(worker);
  return worker;
}

/** Stops every worker a test left running (afterEach). */
export async function stopAllWorkers(): Promise<void> {
  await Promise.all([...running].map((w) => w.stop("SIGKILL")));
}
