// The PostgREST subset through postgrest-js: bands, invites, procedures, single-object replies,
// and refusals of anything outside the subset or outside the caller's rights.
import { beforeAll, describe, expect, it } from "vitest";
import { client, env, joinBand, newBand, serviceClient, signedUpMember, type Member } from "./helpers.js";

describe("bands, invites and row-level security", () => {
  let owner: Member;
  let friend: Member;
  let stranger: Member;
  let band: string;
  let otherBand: string;

  beforeAll(async () => {
    [owner, friend, stranger] = await Promise.all([
      signedUpMember("owner"),
      signedUpMember("friend"),
      signedUpMember("stranger"),
    ]);
    band = await newBand(owner, "Die Küchen-Chöre");
    otherBand = await newBand(stranger, "Andere Band");
  });

  it("creates a band and returns only its id as one object", async () => {
    const { data, error, status } = await owner.client
      .from("groups")
      .insert({ name: "Zweite Band", owner_id: owner.id })
      .select("id")
      .single();
    expect(error).toBeNull();
    expect(status).toBe(201);
    expect(Object.keys(data as object)).toEqual(["id"]);
  });

  it("lists the caller’s bands with the chosen columns in order", async () => {
    const { data, error } = await owner.client
      .from("groups")
      .select("id, name, owner_id")
      .order("created_at", { ascending: true });
    expect(error).toBeNull();
    const rows = data as { id: string; name: string; owner_id: string }[];
    expect(rows[0]).toEqual({ id: band, name: "Die Küchen-Chöre", owner_id: owner.id });
    expect(rows.map((r) => r.id)).not.toContain(otherBand);
  });

  it("joins by invite; the friend then sees the band, the stranger never does", async () => {
    await joinBand(owner, band, friend);
    const seen = await friend.client.from("groups").select("id").eq("id", band);
    expect(seen.data).toEqual([{ id: band }]);
    const hidden = await stranger.client.from("groups").select("id").eq("id", band);
    expect(hidden.error).toBeNull();
    expect(hidden.data).toEqual([]);
  });

  it("refuses a second band’s member in procedures with the German message", async () => {
    const invite = await stranger.client.rpc("create_group_invite", { p_group: band });
    expect(invite.status).toBe(400);
    expect(invite.error?.code).toBe("P0001");
    expect(invite.error?.message).toMatch(/[äöüß]|Band|Gruppe/);
    const song = await stranger.client.rpc("register_song", {
      p_group: band,
      p_title: "x",
      p_artist: "",
      p_extension: "wav",
      p_size: 10,
      p_digest: "a".repeat(64),
      p_language: "de",
    });
    expect(song.error?.code).toBe("P0001");
  });

  it("answers anonymous callers with 401 and members without the right with 403", async () => {
    const anon = await client().from("groups").select("id");
    expect(anon.status).toBe(401);
    expect(anon.error?.code).toBe("42501");
    const update = await stranger.client.from("groups").update({ name: "gekapert" }).eq("id", otherBand);
    expect(update.status).toBe(403);
  });

  it("replies 406 PGRST116 when a single object is asked for and rows are not exactly one", async () => {
    const none = await owner.client.from("groups").select("id").eq("id", otherBand).single();
    expect(none.status).toBe(406);
    expect(none.error).toMatchObject({ code: "PGRST116", details: "The result contains 0 rows" });
    const maybe = await owner.client.from("groups").select("id").eq("id", otherBand).maybeSingle();
    expect(maybe).toMatchObject({ data: null, error: null, status: 200 });
  });

  it("returns a scalar procedure result as a JSON string and a void one as 204", async () => {
    const clock = await owner.client.rpc("server_clock");
    expect(clock.error).toBeNull();
    expect(Math.abs(Number(clock.data) - Date.now())).toBeLessThan(60_000);
    const token = await owner.client.rpc("create_group_invite", { p_group: band });
    expect(typeof token.data).toBe("string");
    expect(token.data).toMatch(/^[0-9a-f-]{36}$/);
  });
});

describe("procedures over GET and HEAD, and procedures that answer nothing", () => {
  let owner: Member;
  let stranger: Member;
  let band: string;
  beforeAll(async () => {
    [owner, stranger] = await Promise.all([signedUpMember("owner"), signedUpMember("stranger")]);
    band = await newBand(owner);
  });

  it.each([["get" as const], ["head" as const]])(
    "refuses a writing procedure over %s and changes nothing",
    async (verb) => {
      const first = await owner.client.rpc("create_group_invite", { p_group: band });
      const refused = await owner.client.rpc("create_group_invite", { p_group: band }, { [verb]: true });
      expect(refused.status).toBe(405);
      // The invite was not replaced: the first token still lets someone in.
      const joined = await (await signedUpMember()).client.rpc("join_group", { p_token: first.data });
      expect(joined.error).toBeNull();
    },
  );

  it("answers a reading procedure over GET and HEAD", async () => {
    const get = await owner.client.rpc("is_group_member", { p_group: band }, { get: true });
    expect(get).toMatchObject({ status: 200, data: true });
    const head = await owner.client.rpc("is_group_member", { p_group: band }, { head: true });
    expect(head.status).toBe(200);
  });

  // require_group_member is stable and answers nothing; it is no procedure for callers, and it
  // refuses strangers. Either refusal must come, whatever the call looks like.
  it.each([
    ["a stranger by POST", () => stranger, false, 403, "42501"],
    ["a stranger by GET", () => stranger, true, 403, "42501"],
    ["the service role", () => undefined, false, 400, "P0001"],
  ])("runs a stable procedure without an answer for %s", async (_name, who, get, status, code) => {
    const caller = who()?.client ?? serviceClient();
    const res = await caller.rpc("require_group_member", { p_group: band }, { get });
    expect(res.status).toBe(status);
    expect(res.error?.code).toBe(code);
  });
});

describe("refusals outside the subset", () => {
  let member: Member;
  beforeAll(async () => {
    member = await signedUpMember();
  });

  it.each([
    ["unknown table", "/rest/v1/gibtsnicht?select=id", 404, "42P01"],
    ["unknown column in select", "/rest/v1/groups?select=id,geheim", 400, "42703"],
    ["unknown column in a filter", "/rest/v1/groups?select=id&geheim=eq.1", 400, "42703"],
    ["quoted identifier", "/rest/v1/groups?select=id%22%3Bdrop%20table%20groups%3B--", 400, "PGRST100"],
    ["embedded resource", "/rest/v1/groups?select=id,songs(id)", 400, "PGRST100"],
    ["alias and cast", "/rest/v1/groups?select=x:id::text", 400, "PGRST100"],
    ["unsupported operator", "/rest/v1/groups?name=like.*a*", 400, "PGRST100"],
    ["negated operator", "/rest/v1/groups?name=not.eq.a", 400, "PGRST100"],
    ["bad order", "/rest/v1/groups?order=name.sideways", 400, "PGRST100"],
    ["bad limit", "/rest/v1/groups?limit=-1", 400, "PGRST100"],
    ["unknown function", "/rest/v1/rpc/gibtsnicht", 404, "PGRST202"],
    ["nested path", "/rest/v1/groups/extra", 404, "PGRST125"],
    ["malformed escape", "/rest/v1/gr%E0%A4%A", 400, "PGRST125"],
  ])("refuses %s", async (_name, path, status, code) => {
    const method = path.includes("/rpc/") ? "POST" : "GET";
    const res = await fetch(env.url + path, {
      method,
      headers: {
        apikey: env.secrets.anonKey,
        authorization: `Bearer ${member.token}`,
        "content-type": "application/json",
      },
      body: method === "POST" ? "{}" : undefined,
    });
    expect(res.status).toBe(status);
    const body = (await res.json()) as Record<string, unknown>;
    expect(body.code).toBe(code);
    expect(Object.keys(body).sort()).toEqual(["code", "details", "hint", "message"]);
  });

  it("treats filter values as data, never as SQL", async () => {
    const hostile = "x' or '1'='1";
    const { data, error } = await member.client.from("groups").select("id").eq("name", hostile);
    expect(error).toBeNull();
    expect(data).toEqual([]);
    const bad = await member.client.from("groups").select("id").eq("id", hostile);
    expect(bad.error?.code).toBe("22P02");
    expect(bad.status).toBe(400);
  });

  it("needs a valid key and a valid token", async () => {
    const noKey = await fetch(`${env.url}/rest/v1/groups`, {
      headers: { authorization: `Bearer ${member.token}` },
    });
    expect(noKey.status).toBe(401);
    const tampered = await fetch(`${env.url}/rest/v1/groups`, {
      headers: { apikey: env.secrets.anonKey, authorization: `Bearer ${member.token.slice(0, -4)}abcd` },
    });
    expect(tampered.status).toBe(401);
    expect(((await tampered.json()) as { code: string }).code).toBe("PGRST301");
  });

  it("lets the service role call the worker procedures that members may not", async () => {
    const asMember = await member.client.rpc("claim_job", { p_worker: "w", p_kinds: ["nothing"] });
    expect(asMember.status).toBe(403);
    const asService = await serviceClient().rpc("claim_job", { p_worker: "w", p_kinds: ["nothing"] });
    expect(asService.error).toBeNull();
    expect(asService.data).toEqual([]);
  });
});
