// Starts the gateway under test on 127.0.0.1 (the port the suite is given, else a free one) against the suite's PostgreSQL cluster
// (started by scripts/test.d/40-devstack.sh) with freshly generated secrets.
import { mkdtemp, rm } from "node:fs/promises";
import { join, resolve } from "node:path";
import type { TestProject } from "vitest/node";
import { defaultConfig } from "../src/config.js";
import { generateSecrets } from "../src/secrets.js";
import { startGateway, type Gateway } from "../src/server.js";
import "./env.js";

let gateway: Gateway | undefined;
let storageRoot: string | undefined;

export async function setup(project: TestProject): Promise<void> {
  const pgPort = process.env.LYRAFOLD_TEST_PG_PORT ?? "55432";
  const db = process.env.LYRAFOLD_TEST_DB ?? "lyrafold";
  const varDir = resolve(process.env.LYRAFOLD_TEST_VAR ?? "../../var");
  storageRoot = await mkdtemp(join(varDir, "devstack-test-"));
  const secrets = await generateSecrets();
  const config = {
    ...defaultConfig({
      databaseUrl: `postgres://authenticator@127.0.0.1:${pgPort}/${db}`,
      ownerDatabaseUrl: `postgres://postgres@127.0.0.1:${pgPort}/${db}`,
      storageDir: join(storageRoot, "main"),
      secrets,
    }),
    port: Number(process.env.LYRAFOLD_TEST_GATEWAY_PORT ?? "0"),
  };
  gateway = await startGateway(config);
  project.provide("devstack", {
    url: gateway.url,
    secrets,
    databaseUrl: config.databaseUrl,
    ownerDatabaseUrl: config.ownerDatabaseUrl,
    storageDir: storageRoot,
  });
}

export async function teardown(): Promise<void> {
  await gateway?.close();
  if (storageRoot) await rm(storageRoot, { recursive: true, force: true });
}
