// Settings of one gateway instance. The development instance reads them from the
// environment; tests and benchmarks build them in-process.

export type RateLimit = {
  /** Length of the sliding window in milliseconds. */
  windowMs: number;
  /** Attempts per client address and e-mail address within the window. */
  perAccount: number;
  /** Attempts per e-mail address from all client addresses together within the window. */
  perAccountAnyAddress: number;
  /** Attempts per client address within the window. */
  perAddress: number;
};

export type Secrets = {
  jwtSecret: string;
  anonKey: string;
  serviceRoleKey: string;
};

export type GatewayConfig = {
  host: string;
  /** 0 picks a free port. */
  port: number;
  /** Connection of the request pool; the role must be able to SET ROLE to anon/authenticated/service_role. */
  databaseUrl: string;
  /** Owner connection used once at start to install the change feed triggers. */
  ownerDatabaseUrl: string;
  /** Folder for object files and unfinished resumable uploads. */
  storageDir: string;
  secrets: Secrets;
  /** Sign-up returns no session until the address is confirmed. */
  requireEmailConfirmation: boolean;
  minPasswordLength: number;
  accessTokenTtlSeconds: number;
  rateLimit: RateLimit;
  /** Page origins allowed to call the gateway from a browser. */
  corsOrigins: string[];
  /** Largest object accepted by a resumable upload. */
  maxUploadBytes: number;
  /** Database pool size. */
  poolSize: number;
};

export const defaultCorsOrigins = ["lyrafold://app", "http://127.0.0.1:5173", "http://localhost:5173"];

export function defaultConfig(
  base: Pick<GatewayConfig, "databaseUrl" | "ownerDatabaseUrl" | "storageDir" | "secrets">,
): GatewayConfig {
  return {
    host: "127.0.0.1",
    port: 0,
    requireEmailConfirmation: false,
    minPasswordLength: 12,
    accessTokenTtlSeconds: 3600,
    rateLimit: { windowMs: 60_000, perAccount: 10, perAccountAnyAddress: 30, perAddress: 300 },
    corsOrigins: defaultCorsOrigins,
    maxUploadBytes: 300 * 1024 * 1024,
    poolSize: 10,
    ...base,
  };
}
