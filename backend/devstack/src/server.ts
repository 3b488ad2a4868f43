// One gateway instance: HTTP routes, the resumable upload handler and the realtime socket.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import type { GatewayConfig } from "./config.js";
import type { Context } from "./context.js";
import { Db } from "./db.js";
import { RateLimiter } from "./auth/rateLimit.js";
import { PasswordHasher } from "./auth/passwords.js";
import { Catalogue } from "./rest/catalogue.js";
import { handleAuth } from "./auth/routes.js";
import { handleRest } from "./rest/routes.js";
import { handleStorageObject } from "./storage/routes.js";
import { prepareDirs } from "./storage/objects.js";
import { ResumableUploads, resumablePath } from "./storage/tus.js";
import { ChangeFeed } from "./realtime/feed.js";
import { RealtimeHub } from "./realtime/hub.js";
import { answerPreflight, applyCors } from "./http/cors.js";
import { sendJson } from "./http/respond.js";

export type Gateway = {
  url: string;
  config: GatewayConfig;
  /** application_name of the change feed's connection (for outage tests). */
  feedConnectionName: string;
  close(): Promise<void>;
};

async function route(
  ctx: Context,
  uploads: ResumableUploads,
  req: IncomingMessage,
  res: ServerResponse,
): Promise<void> {
  const url = new URL(req.url ?? "/", "http://gateway.invalid");
  const path = url.pathname;
  if (path === resumablePath || path.startsWith(resumablePath + "/")) return uploads.handle(req, res);
  if (req.method === "OPTIONS") return answerPreflight(req, res, ctx.config.corsOrigins);
  applyCors(req, res, ctx.config.corsOrigins);
  if (path === "/app-config.json" && (req.method === "GET" || req.method === "HEAD")) {
    res.setHeader("Cache-Control", "no-store");
    return sendJson(res, 200, { url: ctx.publicUrl(), key: ctx.config.secrets.anonKey });
  }
  if (path.startsWith("/auth/v1/")) return handleAuth(ctx, req, res, path.slice("/auth/v1".length), url);
  if (path.startsWith("/rest/v1/")) return handleRest(ctx, req, res, path.slice("/rest/v1".length), url);
  if (path.startsWith("/storage/v1/object/")) {
    return handleStorageObject(ctx, req, res, path.slice("/storage/v1/object/".length), url);
  }
  sendJson(res, 404, { message: "no Route matched with those values" });
}

export async function startGateway(config: GatewayConfig): Promise<Gateway> {
  const db = new Db(config.databaseUrl, config.poolSize);
  const catalogue = new Catalogue(db.pool);
  let publicUrl = `http://${config.host}:${config.port}`;
  const ctx: Context = {
    config,
    db,
    limiter: new RateLimiter(config.rateLimit),
    catalogue,
    passwords: new PasswordHasher(),
    publicUrl: () => publicUrl,
  };
  await catalogue.reload();
  await prepareDirs(ctx);
  const feed = new ChangeFeed(config.ownerDatabaseUrl);
  await feed.start();
  // Visibility checks get connections of their own, so deliveries do not queue behind requests.
  const checksDb = new Db(config.databaseUrl, 10);
  const hub = new RealtimeHub(ctx, feed, checksDb);
  const uploads = new ResumableUploads(ctx);
  uploads.startSweeping();

  const server: Server = createServer((req, res) => {
    route(ctx, uploads, req, res).catch((err: unknown) => {
      // Only method, path and the error text: query strings carry signed-URL tokens, and
      // headers and bodies carry keys and passwords.
      const path = (req.url ?? "/").split("?")[0];
      process.stderr.write(
        `devstack: ${req.method} ${path}: ${err instanceof Error ? err.message : String(err)}\n`,
      );
      if (!res.headersSent) sendJson(res, 500, { message: "Interner Fehler des lokalen Servers." });
      else res.destroy();
    });
  });
  server.on("upgrade", (req, socket, head) => {
    const url = new URL(req.url ?? "/", "http://gateway.invalid");
    if (url.pathname === "/realtime/v1/websocket") hub.upgrade(req, socket, head, url);
    else socket.destroy();
  });
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(config.port, config.host, () => resolve());
  });
  const port = (server.address() as AddressInfo).port;
  publicUrl = `http://${config.host}:${port}`;

  return {
    url: publicUrl,
    config,
    feedConnectionName: feed.connectionName,
    async close() {
      uploads.stop();
      await hub.close();
      server.closeAllConnections();
      await new Promise<void>((resolve) => server.close(() => resolve()));
      await feed.stop();
      await db.close();
      await checksDb.close();
      await ctx.passwords.close();
    },
  };
}
