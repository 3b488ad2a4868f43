// What every route handler gets: settings, database and the shared limiter.
import type { GatewayConfig } from "./config.js";
import type { Db } from "./db.js";
import type { RateLimiter } from "./auth/rateLimit.js";
import type { Catalogue } from "./rest/catalogue.js";
import type { PasswordHasher } from "./auth/passwords.js";

export type Context = {
  config: GatewayConfig;
  db: Db;
  limiter: RateLimiter;
  catalogue: Catalogue;
  passwords: PasswordHasher;
  /** Origin under which clients reach this instance, e.g. http://127.0.0.1:54321. */
  publicUrl: () => string;
};
