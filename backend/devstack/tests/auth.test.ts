// Accounts through the real auth client: sign-up, sign-in, refresh rotation, sign-out and the
// error codes the app translates.
import { request } from "node:http";
import { afterAll, describe, expect, it } from "vitest";
import { client, env, extraGateway, password, signedUpMember, uniqueEmail } from "./helpers.js";
import type { Gateway } from "../src/server.js";

/** A wrong-password sign-in sent from the given loopback address; answers the error code. */
function signInFrom(url: string, localAddress: string, email: string): Promise<string> {
  const body = JSON.stringify({ email, password: "falsches-passwort-123" });
  return new Promise((resolve, reject) => {
    const req = request(
      `${url}/auth/v1/token?grant_type=password`,
      {
        method: "POST",
        localAddress,
        headers: { apikey: env.secrets.anonKey, "content-type": "application/json" },
      },
      (res) => {
        let text = "";
        res.on("data", (chunk: Buffer) => (text += chunk.toString()));
        res.on("end", () => resolve(String((JSON.parse(text) as { error_code?: string }).error_code)));
      },
    );
    req.on("error", reject);
    req.end(body);
  });
}

describe("sign-up and sign-in", () => {
  it("signs up with a session and signs in again with the same password", async () => {
    const c = client();
    const email = uniqueEmail();
    const up = await c.auth.signUp({ email, password });
    expect(up.error).toBeNull();
    expect(up.data.session?.access_token).toBeTruthy();
    expect(up.data.user?.email).toBe(email);

    const other = client();
    const events: string[] = [];
    other.auth.onAuthStateChange((event) => events.push(event));
    const inResult = await other.auth.signInWithPassword({ email: email.toUpperCase(), password });
    expect(inResult.error).toBeNull();
    expect(inResult.data.user?.id).toBe(up.data.user?.id);
    expect(events).toContain("SIGNED_IN");
    const user = await other.auth.getUser();
    expect(user.data.user?.email).toBe(email);
  });

  it.each([
    ["unknown address", () => uniqueEmail("nobody"), password, 400, "invalid_credentials"],
    ["wrong password", undefined, "falsches-passwort-123", 400, "invalid_credentials"],
  ])("refuses a %s with invalid_credentials", async (_name, makeEmail, pw, status, code) => {
    const member = await signedUpMember();
    const { error } = await client().auth.signInWithPassword({
      email: makeEmail ? makeEmail() : member.email,
      password: pw,
    });
    expect(error?.status).toBe(status);
    expect(error?.code).toBe(code);
  });

  it("refuses a second account for the same address, in any letter case", async () => {
    const member = await signedUpMember();
    const { data, error } = await client().auth.signUp({ email: member.email.toUpperCase(), password });
    expect(error?.status).toBe(422);
    expect(error?.code).toBe("user_already_exists");
    expect(data.session).toBeNull();
  });

  it("refuses short passwords as weak and malformed addresses", async () => {
    const weak = await client().auth.signUp({ email: uniqueEmail(), password: "kurz" });
    expect(weak.error?.code).toBe("weak_password");
    expect(weak.error?.status).toBe(422);
    const bad = await client().auth.signUp({ email: "keine-adresse", password });
    expect(bad.error?.code).toBe("email_address_invalid");
  });

  it("answers health only with a valid public key", async () => {
    const ok = await fetch(`${env.url}/auth/v1/health`, { headers: { apikey: env.secrets.anonKey } });
    expect(ok.status).toBe(200);
    const wrong = await fetch(`${env.url}/auth/v1/health`, { headers: { apikey: "nicht-der-schluessel" } });
    expect(wrong.status).toBe(401);
  });
});

describe("tokens and sessions", () => {
  it("rotates the refresh token and ends the session when a spent token is reused", async () => {
    const member = await signedUpMember();
    const { data: first } = await member.client.auth.getSession();
    const oldRefresh = first.session!.refresh_token;
    const refreshed = await member.client.auth.refreshSession();
    expect(refreshed.error).toBeNull();
    expect(refreshed.data.session!.refresh_token).not.toBe(oldRefresh);

    const thief = client();
    const reuse = await thief.auth.refreshSession({ refresh_token: oldRefresh });
    expect(reuse.error?.code).toBe("refresh_token_already_used");
    // Reuse revoked the whole session, so the rotated token is dead as well.
    const after = await client().auth.refreshSession({
      refresh_token: refreshed.data.session!.refresh_token,
    });
    expect(after.error?.code).toBe("refresh_token_not_found");
  });

  it("signs out globally: the refresh token and the session are gone", async () => {
    const member = await signedUpMember();
    const { data } = await member.client.auth.getSession();
    const token = data.session!.access_token;
    const refresh = data.session!.refresh_token;
    const events: string[] = [];
    member.client.auth.onAuthStateChange((e) => events.push(e));
    expect((await member.client.auth.signOut()).error).toBeNull();
    expect(events).toContain("SIGNED_OUT");
    const again = await client().auth.refreshSession({ refresh_token: refresh });
    expect(again.error?.status).toBe(400);
    const user = await fetch(`${env.url}/auth/v1/user`, {
      headers: { apikey: env.secrets.anonKey, authorization: `Bearer ${token}` },
    });
    expect(user.status).toBe(403);
    expect(((await user.json()) as { code: string }).code).toBe("session_not_found");
  });

  it("signs out only the other sessions with scope others, and only this one with scope local", async () => {
    const member = await signedUpMember();
    const second = client();
    await second.auth.signInWithPassword({ email: member.email, password });
    const third = client();
    await third.auth.signInWithPassword({ email: member.email, password });
    const refreshOf = async (c: typeof second) => (await c.auth.getSession()).data.session!.refresh_token;
    const [first, secondToken, thirdToken] = await Promise.all([member.client, second, third].map(refreshOf));

    expect((await second.auth.signOut({ scope: "others" })).error).toBeNull();
    const alive = async (token: string) =>
      !(await client().auth.refreshSession({ refresh_token: token })).error;
    expect(await alive(first!)).toBe(false);
    expect(await alive(thirdToken!)).toBe(false);
    // The second session rotated nothing yet, so its own token still works once.
    expect(await alive(secondToken!)).toBe(true);

    const fourth = client();
    await fourth.auth.signInWithPassword({ email: member.email, password });
    const fifth = client();
    await fifth.auth.signInWithPassword({ email: member.email, password });
    const [fourthToken, fifthToken] = await Promise.all([refreshOf(fourth), refreshOf(fifth)]);
    expect((await fourth.auth.signOut({ scope: "local" })).error).toBeNull();
    expect(await alive(fourthToken!)).toBe(false);
    expect(await alive(fifthToken!)).toBe(true);
  });

  it("refuses a token signed with another secret", async () => {
    const member = await signedUpMember();
    const [h, p] = member.token.split(".");
    const forged = `${h}.${p}.${Buffer.from("x".repeat(32)).toString("base64url")}`;
    const res = await fetch(`${env.url}/auth/v1/user`, {
      headers: { apikey: env.secrets.anonKey, authorization: `Bearer ${forged}` },
    });
    expect(res.status).toBe(401);
  });
});

describe("instance settings", () => {
  const gateways: Gateway[] = [];
  afterAll(async () => {
    await Promise.all(gateways.map((g) => g.close()));
  });

  it("with confirmation on, sign-up returns no session and sign-in waits for the confirmation", async () => {
    const g = await extraGateway({ requireEmailConfirmation: true });
    gateways.push(g);
    const email = uniqueEmail("confirm");
    const up = await client(g.url).auth.signUp({ email, password });
    expect(up.error).toBeNull();
    expect(up.data.session).toBeNull();
    expect(up.data.user?.email).toBe(email);
    const signIn = await client(g.url).auth.signInWithPassword({ email, password });
    expect(signIn.error?.code).toBe("email_not_confirmed");
  });

  it("limits sign-in attempts per account with over_request_rate_limit", async () => {
    const g = await extraGateway({
      rateLimit: { windowMs: 60_000, perAccount: 3, perAccountAnyAddress: 100, perAddress: 100 },
    });
    gateways.push(g);
    const member = await signedUpMember("limit");
    const c = client(g.url);
    const codes: (string | undefined)[] = [];
    for (let i = 0; i < 4; i++) {
      const { error } = await c.auth.signInWithPassword({
        email: member.email,
        password: "falsches-passwort-123",
      });
      codes.push(error?.code);
    }
    expect(codes).toEqual([
      "invalid_credentials",
      "invalid_credentials",
      "invalid_credentials",
      "over_request_rate_limit",
    ]);
    const right = await c.auth.signInWithPassword({ email: member.email, password });
    expect(right.error?.status).toBe(429);
    // Spellings the database folds to the same account share its limit; JavaScript would turn
    // "İ" into "i̇" and open a fresh one.
    for (const spelling of [member.email.toUpperCase(), member.email.replace("i", "İ")]) {
      const again = await c.auth.signInWithPassword({ email: spelling, password: "falsches-passwort-123" });
      expect(again.error?.code, spelling).toBe("over_request_rate_limit");
    }
    // Another account from the same address is not held up by the first one.
    const other = await signedUpMember();
    expect((await c.auth.signInWithPassword({ email: other.email, password })).error).toBeNull();
  });

  it("limits sign-in attempts per account across client addresses", async () => {
    const g = await extraGateway({
      rateLimit: { windowMs: 60_000, perAccount: 3, perAccountAnyAddress: 4, perAddress: 100 },
    });
    gateways.push(g);
    const member = await signedUpMember("verteilt");
    const codes: string[] = [];
    for (const address of ["127.0.0.2", "127.0.0.3", "127.0.0.4"]) {
      for (let i = 0; i < 2; i++) codes.push(await signInFrom(g.url, address, member.email));
    }
    expect(codes).toEqual([
      "invalid_credentials",
      "invalid_credentials",
      "invalid_credentials",
      "invalid_credentials",
      "over_request_rate_limit",
      "over_request_rate_limit",
    ]);
    // Other accounts from those addresses go on.
    const other = await signedUpMember();
    expect(await signInFrom(g.url, "127.0.0.4", other.email)).toBe("invalid_credentials");
  });
});
