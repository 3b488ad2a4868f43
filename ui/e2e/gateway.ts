// A devstack gateway as a child process on a loopback port of its own, with its own secrets.
// Stopping and starting it again keeps port and secrets (a server that goes away and returns).
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { freePort, sleep, startChild, stopChild, type Child } from "./processes.ts";

export interface GatewayOptions {
  repo: string;
  varDir: string;
  pgPort: number;
  db: string;
  corsOrigins: string[];
  // A free one unless given.
  port?: number;
}

export interface Gateway {
  url: string;
  anonKey: string;
  serviceRoleKey: string;
  stop(): Promise<void>;
  start(): Promise<void>;
}

export async function startGateway(options: GatewayOptions): Promise<Gateway> {
  const port = options.port ?? (await freePort());
  const url = `http://127.0.0.1:${port}`;
  const env = {
    ...process.env,
    LYRAFOLD_DEVSTACK_VAR: options.varDir,
    LYRAFOLD_DEVSTACK_PORT: String(port),
    LYRAFOLD_DEVSTACK_PG_PORT: String(options.pgPort),
    LYRAFOLD_DEVSTACK_DB: options.db,
    LYRAFOLD_DEVSTACK_CORS_ORIGINS: options.corsOrigins.join(","),
    // Every browser of the bench comes from 127.0.0.1.
    LYRAFOLD_DEVSTACK_RATE_LIMIT: "50,5000,60000",
  };
  let child: Child | null = null;
  const start = async () => {
    child = startChild(process.execPath, ["--import", "tsx", "src/main.ts"], {
      cwd: join(options.repo, "backend/devstack"),
      env,
    });
    for (let waited = 0; ; waited += 100) {
      try {
        if ((await fetch(`${url}/app-config.json`)).ok) return;
      } catch {
        // not listening yet
      }
      if (child.process.exitCode !== null || waited > 30000) {
        throw new Error(`gateway on ${url} did not start:\n${child.output()}`);
      }
      await sleep(100);
    }
  };
  await start();
  const secrets = JSON.parse(await readFile(join(options.varDir, "secrets.json"), "utf8")) as {
    anonKey: string;
    serviceRoleKey: string;
  };
  return {
    url,
    anonKey: secrets.anonKey,
    serviceRoleKey: secrets.serviceRoleKey,
    start,
    stop: async () => {
      if (child) await stopChild(child);
      child = null;
    },
  };
}
