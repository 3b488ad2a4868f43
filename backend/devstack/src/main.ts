// Development instance: settings from the environment, secrets from var/devstack/secrets.json.
import { resolve } from "node:path";
import { defaultConfig, type GatewayConfig } from "./config.js";
import { loadOrCreateSecrets } from "./secrets.js";
import { startGateway } from "./server.js";

function env(name: string, fallback: string): string {
  const value = process.env[name];
  return value === undefined || value === "" ? fallback : value;
}

async function main(): Promise<void> {
  const varDir = resolve(env("LYRAFOLD_DEVSTACK_VAR", "var/devstack"));
  const secrets = await loadOrCreateSecrets(env("LYRAFOLD_DEVSTACK_SECRETS", `${varDir}/secrets.json`));
  const pgPort = env("LYRAFOLD_DEVSTACK_PG_PORT", "54322");
  const dbName = env("LYRAFOLD_DEVSTACK_DB", "lyrafold");
  const config: GatewayConfig = {
    ...defaultConfig({
      databaseUrl: env(
        "LYRAFOLD_DEVSTACK_DATABASE_URL",
        `postgres://authenticator@127.0.0.1:${pgPort}/${dbName}`,
      ),
      ownerDatabaseUrl: env(
        "LYRAFOLD_DEVSTACK_OWNER_URL",
        `postgres://postgres@127.0.0.1:${pgPort}/${dbName}`,
      ),
      storageDir: env("LYRAFOLD_DEVSTACK_STORAGE", `${varDir}/storage`),
      secrets,
    }),
    port: Number(env("LYRAFOLD_DEVSTACK_PORT", "54321")),
    requireEmailConfirmation: env("LYRAFOLD_DEVSTACK_CONFIRM_EMAIL", "0") === "1",
  };
  // "perAccount,perAddress,windowMs[,perAccountAnyAddress]", e.g. for a load run where every
  // client is 127.0.0.1; the limit across addresses is three addresses' worth unless given.
  const rate = env("LYRAFOLD_DEVSTACK_RATE_LIMIT", "").split(",").map(Number);
  if ((rate.length === 3 || rate.length === 4) && rate.every((n) => Number.isInteger(n) && n > 0)) {
    config.rateLimit = {
      perAccount: rate[0]!,
      perAddress: rate[1]!,
      windowMs: rate[2]!,
      perAccountAnyAddress: rate[3] ?? 3 * rate[0]!,
    };
  }
  // Extra page origins besides the app's scheme and the browser preview, comma-separated.
  const extraOrigins = env("LYRAFOLD_DEVSTACK_CORS_ORIGINS", "")
    .split(",")
    .map((o) => o.trim())
    .filter(Boolean);
  config.corsOrigins = [...config.corsOrigins, ...extraOrigins];
  const poolSize = Number(env("LYRAFOLD_DEVSTACK_POOL", String(config.poolSize)));
  if (Number.isInteger(poolSize) && poolSize > 0) config.poolSize = poolSize;
  const gateway = await startGateway(config);
  process.stdout.write(`devstack listening on ${gateway.url}\n`);
  const stop = () => {
    gateway.close().then(
      () => process.exit(0),
      () => process.exit(1),
    );
  };
  process.once("SIGTERM", stop);
  process.once("SIGINT", stop);
}

main().catch((err: unknown) => {
  process.stderr.write(
    `devstack konnte nicht starten: ${err instanceof Error ? err.message : String(err)}\n`,
  );
  process.exit(1);
});
