// The browser bench's stack, once per run: a private PostgreSQL cluster with the migrations, two
// devstack gateways (the default server and a second one), the UI built for the default server
// and served by Vite's preview, and a loopback control address through which tests stop and
// start a gateway. Everything is started on free ports and stopped by PID.
import { mkdir, rm } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import { join, resolve } from "node:path";
import type { TestProject } from "vitest/node";
import type { BenchInfo } from "./benchInfo.ts";
import { startGateway, type Gateway } from "./gateway.ts";
import { buildPreview, type Preview } from "./preview.ts";
import { startDatabase, type Database } from "./database.ts";
import { freePort } from "./processes.ts";

const uiDir = resolve(import.meta.dirname, "..");
const repo = resolve(uiDir, "..");
const buildDir = resolve(repo, process.env.LYRAFOLD_BUILD_DIR ?? "build");
const varDir = join(repo, "var", `browser-${process.pid}`);
const pgDir = join(varDir, "pg");
const db = "lyrafold_browser";

let gateways: Gateway[] = [];
let previewServer: Preview | undefined;
let control: Server | undefined;
let database: Database | undefined;

function controlServer(): Promise<{ server: Server; url: string }> {
  const server = createServer((request, response) => {
    const match = /^\/servers\/(\d+)\/(stop|start)$/.exec(request.url ?? "");
    const gateway = match ? gateways[Number(match[1])] : undefined;
    if (request.method !== "POST" || !match || !gateway) {
      response.writeHead(404).end();
      return;
    }
    (match[2] === "stop" ? gateway.stop() : gateway.start()).then(
      () => response.writeHead(204).end(),
      (error: unknown) => response.writeHead(500).end(String(error)),
    );
  });
  return new Promise((resolveServer) =>
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      resolveServer({ server, url: `http://127.0.0.1:${port}` });
    }),
  );
}

export async function setup(project: TestProject): Promise<void> {
  await mkdir(varDir, { recursive: true });
  database = await startDatabase(repo, pgDir, db);

  const previewPort = await freePort();
  const previewUrl = `http://127.0.0.1:${previewPort}`;
  for (const name of ["default", "second"]) {
    gateways.push(
      await startGateway({
        repo,
        varDir: join(varDir, name),
        pgPort: database.port,
        db,
        corsOrigins: [previewUrl],
      }),
    );
  }
  previewServer = await buildPreview(uiDir, join(varDir, "ui-dist"), gateways[0]!.url, previewPort);
  const controller = await controlServer();
  control = controller.server;

  const info: BenchInfo = {
    previewUrl,
    controlUrl: controller.url,
    servers: gateways.map(({ url, anonKey, serviceRoleKey }) => ({ url, anonKey, serviceRoleKey })),
    artifactsDir: join(buildDir, "test-artifacts", "browser"),
  };
  await mkdir(info.artifactsDir, { recursive: true });
  project.provide("bench", info);
}

export async function teardown(): Promise<void> {
  control?.close();
  await previewServer?.close();
  for (const gateway of gateways) await gateway.stop();
  gateways = [];
  await database?.stop();
  await rm(varDir, { recursive: true, force: true });
}
