// A private PostgreSQL cluster with the platform bootstrap and every migration, on a free port,
// through the project's scripts (pg.sh, db-setup.sh). Used by the browser bench and the
// real-window tests.
import { join } from "node:path";
import { freePort, run } from "./processes.ts";

export interface Database {
  port: number;
  db: string;
  stop(): Promise<void>;
}

export async function startDatabase(repo: string, dataDir: string, db: string): Promise<Database> {
  const port = await freePort();
  const pg = join(repo, "scripts/pg.sh");
  await run(pg, ["start", dataDir, String(port)]);
  try {
    await run(join(repo, "scripts/db-setup.sh"), [String(port), db]);
  } catch (error) {
    await run(pg, ["stop", dataDir]);
    throw error;
  }
  return { port, db, stop: async () => void (await run(pg, ["stop", dataDir])) };
}
