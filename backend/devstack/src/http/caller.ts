// Who is calling: the public or service key in `apikey`, and the role and claims of the Bearer token.
import type { IncomingMessage } from "node:http";
import type { Context } from "../context.js";
import { bearerToken, verifyRequestToken, type Claims, type TokenError } from "../jwt.js";
import { header } from "./respond.js";

export type Caller =
  { ok: true; claims: Claims } | { ok: false; reason: "no_api_key" | TokenError["kind"]; message: string };

export function hasValidKey(ctx: Context, req: IncomingMessage): boolean {
  const key = header(req, "apikey");
  return key === ctx.config.secrets.anonKey || key === ctx.config.secrets.serviceRoleKey;
}

/** Without a Bearer token the caller is anonymous; a token that fails verification is refused. */
export async function callerFromToken(ctx: Context, token: string | undefined): Promise<Caller> {
  if (!token) return { ok: true, claims: { role: "anon" } };
  const verified = await verifyRequestToken(ctx.config.secrets.jwtSecret, token);
  if (!verified.ok) return { ok: false, reason: verified.error.kind, message: verified.error.message };
  return { ok: true, claims: verified.claims };
}

export function callerFromRequest(ctx: Context, req: IncomingMessage): Promise<Caller> {
  return callerFromToken(ctx, bearerToken(header(req, "authorization")));
}
