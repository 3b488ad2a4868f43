// Accounts, sessions and refresh tokens in the auth schema. Refresh tokens are stored only as
// SHA-256 digests, so a copy of the database cannot be used to take over a session.
import { createHash, randomBytes, randomUUID } from "node:crypto";
import type { Tx } from "../db.js";

export type UserRow = {
  id: string;
  email: string;
  encrypted_password: string | null;
  email_confirmed_at: Date | null;
  confirmed_at: Date | null;
  last_sign_in_at: Date | null;
  raw_app_meta_data: Record<string, unknown> | null;
  raw_user_meta_data: Record<string, unknown> | null;
  created_at: Date;
  updated_at: Date;
  banned_until: Date | null;
};

const userColumns = `id, email, encrypted_password, email_confirmed_at, confirmed_at, last_sign_in_at,
  raw_app_meta_data, raw_user_meta_data, created_at, updated_at, banned_until`;

export function digest(token: string): string {
  return createHash("sha256").update(token).digest("hex");
}

export async function findUserByEmail(tx: Tx, email: string): Promise<UserRow | undefined> {
  const { rows } = await tx.query<UserRow>(
    `select ${userColumns} from auth.users
      where lower(email) = lower($1) and is_sso_user = false and deleted_at is null`,
    [email],
  );
  return rows[0];
}

/**
 * The account an address names, found the way the database compares addresses, and the key its
 * sign-in limit is counted under: the account id, or the address as the database lower-cases it.
 * Lower-casing in JavaScript differs ("İ" becomes "i̇" here and "i" there), so it is never used.
 */
export async function accountForAddress(
  tx: Tx,
  email: string,
): Promise<{ user: UserRow | undefined; limitKey: string }> {
  const user = await findUserByEmail(tx, email);
  if (user) return { user, limitKey: `id:${user.id}` };
  const { rows } = await tx.query<{ key: string }>("select lower($1) as key", [email]);
  return { user: undefined, limitKey: `email:${rows[0]?.key ?? email}` };
}

export async function findUserById(tx: Tx, id: string): Promise<UserRow | undefined> {
  const { rows } = await tx.query<UserRow>(
    `select ${userColumns} from auth.users where id = $1 and deleted_at is null`,
    [id],
  );
  return rows[0];
}

export async function insertUser(
  tx: Tx,
  input: { email: string; passwordHash: string; confirmed: boolean; data: Record<string, unknown> },
): Promise<UserRow | "exists"> {
  const { rows } = await tx.query<UserRow>(
    `insert into auth.users (instance_id, id, aud, role, email, encrypted_password, email_confirmed_at,
        confirmation_sent_at, raw_app_meta_data, raw_user_meta_data, is_super_admin)
     values ('00000000-0000-0000-0000-000000000000', $1, 'authenticated', 'authenticated', $2, $3,
        case when $4 then now() end, case when not $4 then now() end,
        '{"provider":"email","providers":["email"]}', $5, false)
     on conflict do nothing
     returning ${userColumns}`,
    [randomUUID(), input.email, input.passwordHash, input.confirmed, JSON.stringify(input.data)],
  );
  return rows[0] ?? "exists";
}

export async function markSignedIn(tx: Tx, userId: string): Promise<UserRow> {
  const { rows } = await tx.query<UserRow>(
    `update auth.users set last_sign_in_at = now(), updated_at = now() where id = $1 returning ${userColumns}`,
    [userId],
  );
  const row = rows[0];
  if (!row) throw new Error("user vanished during sign-in");
  return row;
}

export type IssuedRefresh = { sessionId: string; refreshToken: string };

export async function createSession(
  tx: Tx,
  userId: string,
  userAgent: string | undefined,
): Promise<IssuedRefresh> {
  const sessionId = randomUUID();
  await tx.query("insert into auth.sessions (id, user_id, user_agent) values ($1, $2, $3)", [
    sessionId,
    userId,
    userAgent ?? null,
  ]);
  const refreshToken = await insertRefreshToken(tx, userId, sessionId, null);
  return { sessionId, refreshToken };
}

async function insertRefreshToken(
  tx: Tx,
  userId: string,
  sessionId: string,
  parent: string | null,
): Promise<string> {
  const token = randomBytes(24).toString("base64url");
  await tx.query(
    `insert into auth.refresh_tokens (instance_id, token, user_id, revoked, parent, session_id)
     values ('00000000-0000-0000-0000-000000000000', $1, $2, false, $3, $4)`,
    [digest(token), userId, parent, sessionId],
  );
  return token;
}

export type RotateResult =
  | { ok: true; userId: string; sessionId: string; refreshToken: string }
  | { ok: false; code: "refresh_token_not_found" | "refresh_token_already_used" | "session_expired" };

/** Exchanges a refresh token for a new one; reuse of a spent token ends its whole session. */
export async function rotateRefreshToken(tx: Tx, token: string): Promise<RotateResult> {
  const { rows } = await tx.query<{
    id: string;
    user_id: string;
    revoked: boolean;
    session_id: string | null;
  }>("select id, user_id, revoked, session_id from auth.refresh_tokens where token = $1 for update", [
    digest(token),
  ]);
  const row = rows[0];
  if (!row || !row.session_id) return { ok: false, code: "refresh_token_not_found" };
  if (row.revoked) {
    await tx.query("delete from auth.sessions where id = $1", [row.session_id]);
    return { ok: false, code: "refresh_token_already_used" };
  }
  const session = await tx.query(
    "update auth.sessions set refreshed_at = now(), updated_at = now() where id = $1",
    [row.session_id],
  );
  if (session.rowCount === 0) return { ok: false, code: "session_expired" };
  await tx.query("update auth.refresh_tokens set revoked = true, updated_at = now() where id = $1", [row.id]);
  const refreshToken = await insertRefreshToken(tx, row.user_id, row.session_id, digest(token));
  return { ok: true, userId: row.user_id, sessionId: row.session_id, refreshToken };
}

export async function sessionExists(tx: Tx, sessionId: string): Promise<boolean> {
  const { rowCount } = await tx.query("select 1 from auth.sessions where id = $1", [sessionId]);
  return (rowCount ?? 0) > 0;
}

export async function endSessions(
  tx: Tx,
  userId: string,
  sessionId: string | undefined,
  scope: "global" | "local" | "others",
): Promise<void> {
  if (scope === "global") {
    await tx.query("delete from auth.sessions where user_id = $1", [userId]);
  } else if (scope === "local") {
    await tx.query("delete from auth.sessions where user_id = $1 and id = $2", [userId, sessionId ?? null]);
  } else {
    await tx.query("delete from auth.sessions where user_id = $1 and id is distinct from $2", [
      userId,
      sessionId ?? null,
    ]);
  }
}

export function userJson(row: UserRow): Record<string, unknown> {
  const iso = (d: Date | null) => (d ? d.toISOString() : undefined);
  return {
    id: row.id,
    aud: "authenticated",
    role: "authenticated",
    email: row.email,
    email_confirmed_at: iso(row.email_confirmed_at),
    phone: "",
    confirmed_at: iso(row.confirmed_at),
    last_sign_in_at: iso(row.last_sign_in_at),
    app_metadata: row.raw_app_meta_data ?? { provider: "email", providers: ["email"] },
    user_metadata: row.raw_user_meta_data ?? {},
    identities: [
      {
        identity_id: row.id,
        id: row.id,
        user_id: row.id,
        identity_data: { email: row.email, email_verified: row.email_confirmed_at !== null, sub: row.id },
        provider: "email",
        created_at: iso(row.created_at),
        updated_at: iso(row.updated_at),
        email: row.email,
      },
    ],
    created_at: iso(row.created_at),
    updated_at: iso(row.updated_at),
    is_anonymous: false,
  };
}
