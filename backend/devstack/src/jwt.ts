// HS256 tokens: the public keys, user access tokens and signed storage addresses.
import { SignJWT, jwtVerify, errors as joseErrors } from "jose";

export type RequestRole = "anon" | "authenticated" | "service_role";
export const requestRoles: readonly RequestRole[] = ["anon", "authenticated", "service_role"];

export type Claims = Record<string, unknown> & { role: RequestRole; sub?: string; exp?: number };

export type TokenError = { kind: "expired" | "invalid"; message: string };

const tenYears = 10 * 365 * 24 * 3600;

function keyBytes(secret: string): Uint8Array {
  return new TextEncoder().encode(secret);
}

export async function signKey(secret: string, role: "anon" | "service_role"): Promise<string> {
  const now = Math.floor(Date.now() / 1000);
  return new SignJWT({ role, iss: "lyrafold-devstack" })
    .setProtectedHeader({ alg: "HS256", typ: "JWT" })
    .setIssuedAt(now)
    .setExpirationTime(now + tenYears)
    .sign(keyBytes(secret));
}

export async function signToken(
  secret: string,
  payload: Record<string, unknown>,
  ttlSeconds: number,
): Promise<{ token: string; exp: number; iat: number }> {
  const iat = Math.floor(Date.now() / 1000);
  const exp = iat + ttlSeconds;
  const token = await new SignJWT(payload)
    .setProtectedHeader({ alg: "HS256", typ: "JWT" })
    .setIssuedAt(iat)
    .setExpirationTime(exp)
    .sign(keyBytes(secret));
  return { token, exp, iat };
}

/** Verifies signature and expiry; the payload is returned as it was signed. */
export async function verifyToken(
  secret: string,
  token: string,
): Promise<{ ok: true; payload: Record<string, unknown> } | { ok: false; error: TokenError }> {
  try {
    const { payload } = await jwtVerify(token, keyBytes(secret), { algorithms: ["HS256"] });
    return { ok: true, payload: payload as Record<string, unknown> };
  } catch (err) {
    if (err instanceof joseErrors.JWTExpired) {
      return { ok: false, error: { kind: "expired", message: "JWT expired" } };
    }
    return { ok: false, error: { kind: "invalid", message: "Invalid JWT" } };
  }
}

/** A request token must carry one of the three request roles. */
export async function verifyRequestToken(
  secret: string,
  token: string,
): Promise<{ ok: true; claims: Claims } | { ok: false; error: TokenError }> {
  const result = await verifyToken(secret, token);
  if (!result.ok) return result;
  const role = result.payload.role;
  if (typeof role !== "string" || !requestRoles.includes(role as RequestRole)) {
    return { ok: false, error: { kind: "invalid", message: "JWT has no valid role" } };
  }
  if (role === "authenticated" && typeof result.payload.sub !== "string") {
    return { ok: false, error: { kind: "invalid", message: "JWT has no subject" } };
  }
  return { ok: true, claims: result.payload as Claims };
}

export function bearerToken(header: string | undefined | null): string | undefined {
  if (!header) return undefined;
  const match = /^Bearer\s+(\S+)\s*$/i.exec(header);
  return match?.[1];
}
