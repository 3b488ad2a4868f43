// The services under a reveal run, each started by the project's own scripts and stopped by its
// PID: a PostgreSQL cluster with the migrations, a devstack gateway, the processing worker and a
// private PulseAudio loopback daemon.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startDatabase } from "../../ui/e2e/database.ts";
import { startGateway } from "../../ui/e2e/gateway.ts";

export { startWorker } from "./worker-process.mjs";

export async function startBackend(repo, scratch, { port, db }) {
  const database = await startDatabase(repo, join(scratch, "pg"), db);
  try {
    const gateway = await startGateway({
      repo,
      varDir: join(scratch, "gateway"),
      pgPort: database.port,
      db: database.db,
      corsOrigins: [],
      port,
    });
    return {
      gateway,
      stop: async () => {
        await gateway.stop();
        await database.stop();
      },
    };
  } catch (error) {
    await database.stop();
    throw error;
  }
}

// The daemon of scripts/pulse-fixture.sh in `dir`; its null sink's monitor is the default source.
export function startPulse(repo, dir) {
  const script = join(repo, "scripts/pulse-fixture.sh");
  const server = execFileSync(script, ["start", dir], {
    encoding: "utf8",
  }).trim();
  return { server, stop: () => execFileSync(script, ["stop", dir]) };
}

// What each app gets besides the harness's XDG folders: the sound server, a home of its own and a
// downloads folder named in its user-dirs file.
export function appFolders(root, name, pulseServer) {
  const home = join(root, name, "home");
  const downloads = join(root, name, "downloads");
  mkdirSync(home, { recursive: true });
  return {
    downloads,
    env: { PULSE_SERVER: pulseServer, HOME: home },
    prepare: (env) => {
      mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
      writeFileSync(
        join(env.XDG_CONFIG_HOME, "user-dirs.dirs"),
        `XDG_DOWNLOAD_DIR="${downloads}"\n`,
      );
    },
  };
}
