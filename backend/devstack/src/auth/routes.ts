// /auth/v1: sign-up, password and refresh-token grants, user, logout, health.
import type { IncomingMessage, ServerResponse } from "node:http";
import type { Context } from "../context.js";
import { bearerToken, signToken, verifyRequestToken } from "../jwt.js";
import { clientAddress, header, readJson } from "../http/respond.js";
import { hasValidKey } from "../http/caller.js";
import { authError, authJson } from "./reply.js";
import {
  accountForAddress,
  createSession,
  endSessions,
  findUserById,
  insertUser,
  markSignedIn,
  rotateRefreshToken,
  sessionExists,
  userJson,
  type UserRow,
} from "./accounts.js";

const bodyLimit = 64 * 1024;
const emailPattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

const dummyHashes = new WeakMap<Context, Promise<string>>();
function unknownAccountHash(ctx: Context): Promise<string> {
  let hash = dummyHashes.get(ctx);
  if (!hash) {
    hash = ctx.passwords.hash("no account has this password");
    dummyHashes.set(ctx, hash);
  }
  return hash;
}

type Credentials = { email: string; password: string; data: Record<string, unknown> };

function readCredentials(body: unknown): Credentials | undefined {
  if (typeof body !== "object" || body === null) return undefined;
  const b = body as Record<string, unknown>;
  if (typeof b.email !== "string" || typeof b.password !== "string") return undefined;
  const data = typeof b.data === "object" && b.data !== null && !Array.isArray(b.data) ? b.data : {};
  return { email: b.email, password: b.password, data: data as Record<string, unknown> };
}

async function sessionBody(ctx: Context, user: UserRow, sessionId: string, refreshToken: string) {
  const ttl = ctx.config.accessTokenTtlSeconds;
  const now = Math.floor(Date.now() / 1000);
  const { token, exp } = await signToken(
    ctx.config.secrets.jwtSecret,
    {
      iss: `${ctx.publicUrl()}/auth/v1`,
      sub: user.id,
      aud: "authenticated",
      email: user.email,
      phone: "",
      app_metadata: user.raw_app_meta_data ?? { provider: "email", providers: ["email"] },
      user_metadata: user.raw_user_meta_data ?? {},
      role: "authenticated",
      aal: "aal1",
      amr: [{ method: "password", timestamp: now }],
      session_id: sessionId,
      is_anonymous: false,
    },
    ttl,
  );
  return {
    access_token: token,
    token_type: "bearer",
    expires_in: ttl,
    expires_at: exp,
    refresh_token: refreshToken,
    user: userJson(user),
  };
}

async function readBodyOrFail(req: IncomingMessage, res: ServerResponse): Promise<unknown | undefined> {
  const body = await readJson(req, bodyLimit);
  if (!body.ok) {
    authError(res, 400, "bad_json", "Die Anfrage ist kein gültiges JSON.");
    return undefined;
  }
  return body.value ?? {};
}

function limited(ctx: Context, req: IncomingMessage, res: ServerResponse, limitKey: string): boolean {
  if (ctx.limiter.allow(clientAddress(req), limitKey)) return false;
  res.setHeader("Retry-After", String(Math.ceil(ctx.config.rateLimit.windowMs / 1000)));
  authError(res, 429, "over_request_rate_limit", "Request rate limit reached");
  return true;
}

async function signUp(ctx: Context, req: IncomingMessage, res: ServerResponse): Promise<void> {
  const body = await readBodyOrFail(req, res);
  if (body === undefined) return;
  const creds = readCredentials(body);
  if (!creds) return authError(res, 422, "validation_failed", "Bitte E-Mail-Adresse und Passwort angeben.");
  const { limitKey } = await ctx.db.asService((tx) => accountForAddress(tx, creds.email));
  if (limited(ctx, req, res, limitKey)) return;
  if (creds.email.length > 254 || !emailPattern.test(creds.email)) {
    return authError(res, 400, "email_address_invalid", "Bitte eine gültige E-Mail-Adresse eingeben.");
  }
  if ([...creds.password].length < ctx.config.minPasswordLength) {
    return authError(
      res,
      422,
      "weak_password",
      `Das Passwort muss mindestens ${ctx.config.minPasswordLength} Zeichen lang sein.`,
      { weak_password: { reasons: ["length"] } },
    );
  }
  if (Buffer.byteLength(creds.password) > 72) {
    return authError(res, 422, "weak_password", "Das Passwort darf höchstens 72 Byte lang sein.", {
      weak_password: { reasons: ["length"] },
    });
  }
  const passwordHash = await ctx.passwords.hash(creds.password);
  const confirmed = !ctx.config.requireEmailConfirmation;
  const userAgent = header(req, "user-agent");
  const result = await ctx.db.asService(async (tx) => {
    const user = await insertUser(tx, { email: creds.email, passwordHash, confirmed, data: creds.data });
    if (user === "exists" || !confirmed) return { user, session: undefined };
    const signedIn = await markSignedIn(tx, user.id);
    return { user: signedIn, session: await createSession(tx, user.id, userAgent) };
  });
  if (result.user === "exists") return authError(res, 422, "user_already_exists", "User already registered");
  if (!result.session) return authJson(res, 200, userJson(result.user));
  authJson(
    res,
    200,
    await sessionBody(ctx, result.user, result.session.sessionId, result.session.refreshToken),
  );
}

async function passwordGrant(ctx: Context, req: IncomingMessage, res: ServerResponse): Promise<void> {
  const body = await readBodyOrFail(req, res);
  if (body === undefined) return;
  const creds = readCredentials(body);
  if (!creds) return authError(res, 400, "validation_failed", "Bitte E-Mail-Adresse und Passwort angeben.");
  const { user, limitKey } = await ctx.db.asService((tx) => accountForAddress(tx, creds.email));
  if (limited(ctx, req, res, limitKey)) return;
  // Compare against a fixed hash when the account is unknown so timing tells nothing.
  const hash = user?.encrypted_password ?? (await unknownAccountHash(ctx));
  const matches = await ctx.passwords.verify(creds.password, hash);
  if (!user || !matches) return authError(res, 400, "invalid_credentials", "Invalid login credentials");
  if (!user.email_confirmed_at) return authError(res, 400, "email_not_confirmed", "Email not confirmed");
  if (user.banned_until && user.banned_until.getTime() > Date.now()) {
    return authError(res, 400, "user_banned", "User is banned");
  }
  const userAgent = header(req, "user-agent");
  const issued = await ctx.db.asService(async (tx) => {
    const session = await createSession(tx, user.id, userAgent);
    return { session, user: await markSignedIn(tx, user.id) };
  });
  authJson(
    res,
    200,
    await sessionBody(ctx, issued.user, issued.session.sessionId, issued.session.refreshToken),
  );
}

const refreshMessages = {
  refresh_token_not_found: "Invalid Refresh Token: Refresh Token Not Found",
  refresh_token_already_used: "Invalid Refresh Token: Already Used",
  session_expired: "Invalid Refresh Token: Session Expired",
} as const;

async function refreshGrant(ctx: Context, req: IncomingMessage, res: ServerResponse): Promise<void> {
  const body = await readBodyOrFail(req, res);
  if (body === undefined) return;
  const token = (body as Record<string, unknown>).refresh_token;
  if (typeof token !== "string" || token === "") {
    return authError(res, 400, "validation_failed", "refresh_token required");
  }
  const outcome = await ctx.db.asService(async (tx) => {
    const rotated = await rotateRefreshToken(tx, token);
    if (!rotated.ok) return rotated;
    const user = await findUserById(tx, rotated.userId);
    return user ? { ...rotated, user } : ({ ok: false, code: "refresh_token_not_found" } as const);
  });
  if (!outcome.ok) return authError(res, 400, outcome.code, refreshMessages[outcome.code]);
  authJson(res, 200, await sessionBody(ctx, outcome.user, outcome.sessionId, outcome.refreshToken));
}

type UserClaims = { userId: string; sessionId: string | undefined };

async function requireUser(
  ctx: Context,
  req: IncomingMessage,
  res: ServerResponse,
): Promise<UserClaims | undefined> {
  const token = bearerToken(header(req, "authorization"));
  const verified = token ? await verifyRequestToken(ctx.config.secrets.jwtSecret, token) : undefined;
  if (!verified?.ok) {
    authError(res, 401, "bad_jwt", "invalid JWT: unable to parse or verify signature");
    return undefined;
  }
  if (verified.claims.role !== "authenticated" || typeof verified.claims.sub !== "string") {
    authError(res, 403, "no_authorization", "This endpoint requires a valid Bearer token");
    return undefined;
  }
  const sessionId = typeof verified.claims.session_id === "string" ? verified.claims.session_id : undefined;
  return { userId: verified.claims.sub, sessionId };
}

async function getUser(ctx: Context, req: IncomingMessage, res: ServerResponse): Promise<void> {
  const claims = await requireUser(ctx, req, res);
  if (!claims) return;
  const found = await ctx.db.asService(async (tx) => {
    if (claims.sessionId && !(await sessionExists(tx, claims.sessionId))) return "no_session" as const;
    return findUserById(tx, claims.userId);
  });
  if (found === "no_session") {
    return authError(res, 403, "session_not_found", "Session from session_id claim in JWT does not exist");
  }
  if (!found) return authError(res, 403, "user_not_found", "User from sub claim in JWT does not exist");
  authJson(res, 200, userJson(found));
}

async function logout(ctx: Context, req: IncomingMessage, res: ServerResponse, url: URL): Promise<void> {
  const claims = await requireUser(ctx, req, res);
  if (!claims) return;
  const scopeParam = url.searchParams.get("scope") ?? "global";
  if (scopeParam !== "global" && scopeParam !== "local" && scopeParam !== "others") {
    return authError(res, 400, "validation_failed", "Unsupported logout scope");
  }
  await ctx.db.asService((tx) => endSessions(tx, claims.userId, claims.sessionId, scopeParam));
  res.writeHead(204, { "X-Supabase-Api-Version": "2024-01-01" });
  res.end();
}

export async function handleAuth(
  ctx: Context,
  req: IncomingMessage,
  res: ServerResponse,
  path: string,
  url: URL,
): Promise<void> {
  // Every auth route needs the public or service key in `apikey`, as the platform's gateway asks.
  if (!hasValidKey(ctx, req)) {
    return authError(res, 401, "no_api_key", "Invalid API key");
  }
  const method = req.method ?? "GET";
  if (path === "/health" && method === "GET") {
    return authJson(res, 200, { version: "lyrafold-devstack", name: "GoTrue", description: "Local auth" });
  }
  if (path === "/signup" && method === "POST") return signUp(ctx, req, res);
  if (path === "/token" && method === "POST") {
    const grant = url.searchParams.get("grant_type");
    if (grant === "password") return passwordGrant(ctx, req, res);
    if (grant === "refresh_token") return refreshGrant(ctx, req, res);
    return authError(res, 400, "validation_failed", "Unsupported grant type");
  }
  if (path === "/user" && method === "GET") return getUser(ctx, req, res);
  if (path === "/logout" && method === "POST") return logout(ctx, req, res, url);
  authError(res, 404, "not_found", "Not found");
}
