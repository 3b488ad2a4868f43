// Database access: every request runs in one transaction under the caller's role and claims,
// so row-level security decides what it may see and change.
import pg from "pg";
import type { Claims, RequestRole } from "./jwt.js";

export type Tx = pg.PoolClient;

// Role names are interpolated into SET ROLE, so they come from this fixed table only.
const roleStatements: Record<RequestRole, string> = {
  anon: "begin; set local role anon",
  authenticated: "begin; set local role authenticated",
  service_role: "begin; set local role service_role",
};

export class Db {
  readonly pool: pg.Pool;

  constructor(connectionString: string, max: number) {
    this.pool = new pg.Pool({ connectionString, max, application_name: "lyrafold-devstack" });
    // An idle client that loses its server must not take the process down.
    this.pool.on("error", () => undefined);
  }

  /**
   * Runs fn in a transaction as the claims' role; commits on success, rolls back on any error.
   * A read-only transaction refuses every write, even one hidden in a function that says it reads.
   */
  async asClaims<T>(
    claims: Claims,
    fn: (tx: Tx) => Promise<T>,
    options: { rollback?: boolean; readOnly?: boolean } = {},
  ): Promise<T> {
    const client = await this.pool.connect();
    let broken = false;
    try {
      await client.query(roleStatements[claims.role]);
      if (options.readOnly) await client.query("set transaction read only");
      await client.query(
        "select set_config('request.jwt.claims', $1, true), set_config('request.jwt.claim.sub', $2, true), set_config('request.jwt.claim.role', $3, true)",
        [JSON.stringify(claims), typeof claims.sub === "string" ? claims.sub : "", claims.role],
      );
      const result = await fn(client);
      await client.query(options.rollback ? "rollback" : "commit");
      return result;
    } catch (err) {
      try {
        await client.query("rollback");
      } catch {
        broken = true;
      }
      throw err;
    } finally {
      client.release(broken);
    }
  }

  /** The gateway's own work (accounts, sessions) runs as service_role. */
  asService<T>(fn: (tx: Tx) => Promise<T>): Promise<T> {
    return this.asClaims({ role: "service_role" }, fn);
  }

  close(): Promise<void> {
    return this.pool.end();
  }
}

export function isPgError(err: unknown): err is pg.DatabaseError {
  return err instanceof pg.DatabaseError;
}
