// The Phoenix protocol on /realtime/v1/websocket in both frame versions, token updates, and
// delivery only to subscribers whose role may see the row (deletes included).
import { randomBytes } from "node:crypto";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import WebSocket from "ws";
import pg from "pg";
import {
  client,
  env,
  extraGateway,
  joinBand,
  newBand,
  password,
  registerSong,
  signedUpMember,
  waitFor,
  type Member,
} from "./helpers.js";
import { readySong } from "./fixtures.js";
import { realtimeLimits } from "../src/realtime/hub.js";

type Raw = { ws: WebSocket; frames: unknown[]; send: (f: unknown) => void };

const open: WebSocket[] = [];
afterEach(() => {
  for (const ws of open.splice(0)) ws.close();
});

async function connect(vsn: "1.0.0" | "2.0.0", key = env.secrets.anonKey): Promise<Raw> {
  const ws = new WebSocket(`${env.url.replace("http", "ws")}/realtime/v1/websocket?apikey=${key}&vsn=${vsn}`);
  open.push(ws);
  const frames: unknown[] = [];
  ws.on("message", (d) => frames.push(JSON.parse(d.toString())));
  await new Promise<void>((resolve, reject) => {
    ws.once("open", () => resolve());
    ws.once("error", reject);
  });
  return { ws, frames, send: (f) => ws.send(JSON.stringify(f)) };
}

function joinPayload(band: string, token?: string) {
  return {
    config: {
      broadcast: { ack: false, self: false },
      presence: { key: "", enabled: false },
      postgres_changes: [{ event: "*", schema: "public", table: "songs", filter: `group_id=eq.${band}` }],
      private: false,
    },
    ...(token ? { access_token: token } : {}),
  };
}

describe("protocol", () => {
  let member: Member;
  let band: string;
  beforeAll(async () => {
    member = await signedUpMember();
    band = await newBand(member);
  });

  it("speaks vsn 2.0.0 arrays: heartbeat, join with binding ids, system event, leave", async () => {
    const c = await connect("2.0.0");
    c.send([null, "1", "phoenix", "heartbeat", {}]);
    await waitFor("heartbeat reply", () => c.frames.find((f) => (f as unknown[])[1] === "1"));
    expect(c.frames[0]).toEqual([null, "1", "phoenix", "phx_reply", { status: "ok", response: {} }]);

    c.send(["2", "2", `realtime:library-${band}`, "phx_join", joinPayload(band, member.token)]);
    const reply = (await waitFor("join reply", () =>
      c.frames.find((f) => (f as unknown[])[1] === "2"),
    )) as unknown[];
    expect(reply.slice(0, 4)).toEqual(["2", "2", `realtime:library-${band}`, "phx_reply"]);
    const bindings = reply[4] as {
      status: string;
      response: { postgres_changes: Record<string, unknown>[] };
    };
    expect(bindings.status).toBe("ok");
    expect(bindings.response.postgres_changes).toEqual([
      { event: "*", schema: "public", table: "songs", filter: `group_id=eq.${band}`, id: expect.any(Number) },
    ]);
    const system = (await waitFor("system", () =>
      c.frames.find((f) => (f as unknown[])[3] === "system"),
    )) as unknown[];
    expect(system[4]).toMatchObject({
      channel: `library-${band}`,
      extension: "postgres_changes",
      status: "ok",
    });

    c.send(["2", "3", `realtime:library-${band}`, "phx_leave", {}]);
    const left = (await waitFor("leave reply", () =>
      c.frames.find((f) => (f as unknown[])[1] === "3"),
    )) as unknown[];
    expect(left[4]).toEqual({ status: "ok", response: {} });
  });

  it("speaks vsn 1.0.0 objects and refuses unknown tables and bad filters", async () => {
    const c = await connect("1.0.0");
    c.send({ topic: "phoenix", event: "heartbeat", payload: {}, ref: "7", join_ref: null });
    c.send({
      topic: "realtime:x",
      event: "phx_join",
      ref: "8",
      join_ref: "8",
      payload: {
        config: { postgres_changes: [{ event: "*", schema: "public", table: "gibtsnicht" }] },
        access_token: member.token,
      },
    });
    c.send({
      topic: "realtime:y",
      event: "phx_join",
      ref: "9",
      join_ref: "9",
      payload: {
        config: {
          postgres_changes: [{ event: "*", schema: "public", table: "songs", filter: "group_id=like.x" }],
        },
        access_token: member.token,
      },
    });
    const byRef = (ref: string) =>
      waitFor(`ref ${ref}`, () => c.frames.find((f) => (f as { ref: string }).ref === ref)) as Promise<
        Record<string, unknown>
      >;
    expect(await byRef("7")).toEqual({
      topic: "phoenix",
      event: "phx_reply",
      payload: { status: "ok", response: {} },
      ref: "7",
      join_ref: null,
    });
    expect(((await byRef("8")).payload as { status: string }).status).toBe("error");
    expect(((await byRef("9")).payload as { status: string }).status).toBe("error");
  });

  it("refuses the socket without a valid key and a join with a forged token", async () => {
    await expect(connect("2.0.0", "falsch")).rejects.toThrow(/401/);
    const c = await connect("2.0.0");
    c.send(["1", "1", "realtime:z", "phx_join", joinPayload(band, member.token.slice(0, -3) + "abc")]);
    const reply = (await waitFor("reply", () =>
      c.frames.find((f) => (f as unknown[])[1] === "1"),
    )) as unknown[];
    expect(reply[4]).toMatchObject({ status: "error", response: { reason: "Invalid token" } });
  });

  it("bounds the channels and bindings of one socket with a clear reason; re-joins do not count", async () => {
    const c = await connect("2.0.0");
    const { channelsPerSocket, bindingsPerSocket } = realtimeLimits;
    const replyTo = async (ref: string) =>
      (
        (await waitFor(`reply ${ref}`, () => c.frames.find((f) => (f as unknown[])[1] === ref))) as unknown[]
      )[4];
    const bound = (n: number) => ({
      config: {
        postgres_changes: Array.from({ length: n }, () => joinPayload(band).config.postgres_changes[0]),
      },
      access_token: member.token,
    });
    // Bindings first: two channels fill the socket's budget, a third binding is refused.
    c.send(["b1", "b1", "realtime:b1", "phx_join", bound(bindingsPerSocket / 2)]);
    c.send(["b2", "b2", "realtime:b2", "phx_join", bound(bindingsPerSocket / 2)]);
    c.send(["b3", "b3", "realtime:b3", "phx_join", bound(1)]);
    expect(await replyTo("b2")).toMatchObject({ status: "ok" });
    expect(await replyTo("b3")).toMatchObject({
      status: "error",
      response: { reason: expect.stringMatching(/bindings on this connection: at most/) },
    });
    c.send(["b4", "b4", "realtime:b1", "phx_join", bound(bindingsPerSocket / 2)]);
    expect(await replyTo("b4")).toMatchObject({ status: "ok" });
    // Channels without bindings up to the limit, then one too many.
    for (let i = 3; i <= channelsPerSocket; i++) c.send([`c${i}`, `c${i}`, `realtime:c${i}`, "phx_join", {}]);
    expect(await replyTo(`c${channelsPerSocket}`)).toMatchObject({ status: "ok" });
    c.send(["over", "over", "realtime:over", "phx_join", {}]);
    expect(await replyTo("over")).toMatchObject({
      status: "error",
      response: { reason: `Too many channels on this connection: at most ${channelsPerSocket}` },
    });
    // Leaving frees a place, and the socket still answers.
    c.send(["c3", "l3", "realtime:c3", "phx_leave", {}]);
    c.send(["again", "again", "realtime:over", "phx_join", {}]);
    expect(await replyTo("again")).toMatchObject({ status: "ok" });
  });
});

describe("sockets per user", () => {
  it("bounds the sockets one user's token may join on, and frees a place when one closes", async () => {
    const [member, other] = await Promise.all([signedUpMember(), signedUpMember()]);
    const band = await newBand(member);
    const { socketsPerUser } = realtimeLimits;
    const joinOn = async (c: Raw, token: string, ref: string) => {
      c.send([ref, ref, `realtime:library-${band}`, "phx_join", joinPayload(band, token)]);
      return (
        (await waitFor(`reply ${ref}`, () => c.frames.find((f) => (f as unknown[])[1] === ref))) as unknown[]
      )[4];
    };
    const sockets = await Promise.all(Array.from({ length: socketsPerUser + 1 }, () => connect("2.0.0")));
    for (const [i, c] of sockets.slice(0, socketsPerUser).entries()) {
      expect(await joinOn(c, member.token, `j${i}`)).toMatchObject({ status: "ok" });
    }
    const last = sockets[socketsPerUser]!;
    expect(await joinOn(last, member.token, "over")).toMatchObject({
      status: "error",
      response: { reason: `Too many connections for this user: at most ${socketsPerUser}` },
    });
    // More channels on a counted socket, and another user, are not held up.
    expect(await joinOn(sockets[0]!, member.token, "more")).toMatchObject({ status: "ok" });
    expect(await joinOn(last, other.token, "other")).toMatchObject({ status: "ok" });
    // The server drops a socket once its close arrives; until then the place stays taken.
    await new Promise((resolve) => {
      sockets[1]!.ws.once("close", resolve);
      sockets[1]!.ws.close();
    });
    let answer: unknown;
    for (let attempt = 0; attempt < 250; attempt++) {
      answer = await joinOn(last, member.token, `again${attempt}`);
      if ((answer as { status: string }).status === "ok") break;
      await new Promise((r) => setTimeout(r, 20));
    }
    expect(answer).toMatchObject({ status: "ok" });
  });
});

describe("delivery", () => {
  let owner: Member;
  let friend: Member;
  let band: string;
  beforeAll(async () => {
    [owner, friend] = await Promise.all([signedUpMember("owner"), signedUpMember("friend")]);
    band = await newBand(owner);
    await joinBand(owner, band, friend);
  });

  it("delivers to a joined channel only after its token lets it see the row", async () => {
    const c = await connect("2.0.0");
    c.send(["1", "1", `realtime:library-${band}`, "phx_join", joinPayload(band)]);
    await waitFor("join", () => c.frames.find((f) => (f as unknown[])[1] === "1"));
    const changes = () => c.frames.filter((f) => (f as unknown[])[3] === "postgres_changes") as unknown[][];

    await registerSong(owner, band, randomBytes(64), "Unsichtbar");
    await new Promise((r) => setTimeout(r, 400));
    expect(changes()).toEqual([]);

    c.send(["1", "2", `realtime:library-${band}`, "access_token", { access_token: friend.token }]);
    await new Promise((r) => setTimeout(r, 100));
    const song = await registerSong(owner, band, randomBytes(64), "Sichtbar");
    const frame = await waitFor("change", () => changes()[0]);
    const data = (frame[4] as { ids: number[]; data: Record<string, unknown> }).data;
    expect(data).toMatchObject({ schema: "public", table: "songs", type: "INSERT", errors: null });
    expect((data.record as { id: string }).id).toBe(song.id);
    expect(Array.isArray(data.columns)).toBe(true);
  });

  it("delivers deletes to members only", async () => {
    const stranger = await signedUpMember("stranger");
    await newBand(stranger);
    const song = await readySong(owner, band, false);
    const version = await owner.client.from("songs").select("chart_version").eq("id", song.id).single();
    const session = await owner.client.rpc("create_session", {
      p_song: song.id,
      p_version: (version.data as { chart_version: number }).chart_version,
      p_count: 2,
      p_name: "Host",
    });
    expect(session.error).toBeNull();

    const seen: Record<string, string[]> = { friend: [], stranger: [] };
    const subscribe = (m: Member, who: string) =>
      new Promise<void>((resolve) => {
        m.client
          .channel(`sessions-${band}-${session.data}`)
          .on(
            "postgres_changes",
            { event: "DELETE", schema: "public", table: "session_players", filter: `group_id=eq.${band}` },
            (p) => seen[who]!.push(p.eventType),
          )
          .subscribe((s) => s === "SUBSCRIBED" && resolve());
      });
    await Promise.all([subscribe(friend, "friend"), subscribe(stranger, "stranger")]);
    expect(
      (await friend.client.rpc("join_session", { p_session: session.data, p_name: "Freundin" })).error,
    ).toBeNull();
    expect((await friend.client.rpc("leave_session", { p_session: session.data })).error).toBeNull();
    await waitFor("delete for the friend", () => (seen.friend!.length > 0 ? true : undefined));
    await new Promise((r) => setTimeout(r, 300));
    expect(seen).toEqual({ friend: ["DELETE"], stranger: [] });
    await friend.client.removeAllChannels();
    await stranger.client.removeAllChannels();
  });
});

describe("change feed outage", () => {
  it("reports the lost feed as a system error, reconnects, says ok and delivers again", async () => {
    const gateway = await extraGateway({});
    const admin = new pg.Client({ connectionString: env.ownerDatabaseUrl });
    await admin.connect();
    try {
      const owner = await signedUpMember();
      const band = await newBand(owner);
      const c = client(gateway.url);
      expect((await c.auth.signInWithPassword({ email: owner.email, password })).error).toBeNull();
      const statuses: string[] = [];
      const titles: unknown[] = [];
      await new Promise<void>((resolve) => {
        c.channel(`library-${band}`)
          .on(
            "postgres_changes",
            { event: "INSERT", schema: "public", table: "songs", filter: `group_id=eq.${band}` },
            (p) => titles.push(p.new.title),
          )
          .on("system", {}, (p: { status: string }) => statuses.push(p.status))
          .subscribe((s) => s === "SUBSCRIBED" && resolve());
      });
      await waitFor("first ok", () => (statuses.includes("ok") ? true : undefined));

      await admin.query(
        "select pg_terminate_backend(pid) from pg_stat_activity where application_name = $1",
        [gateway.feedConnectionName],
      );
      await waitFor("error", () => (statuses.includes("error") ? true : undefined));
      await waitFor("ok again", () => (statuses.at(-1) === "ok" ? true : undefined), 15_000);
      expect(statuses).toEqual(["ok", "error", "ok"]);

      await registerSong(owner, band, randomBytes(32), "Nach dem Ausfall");
      await waitFor("change after the outage", () =>
        titles.includes("Nach dem Ausfall") ? true : undefined,
      );
      await c.removeAllChannels();
    } finally {
      await admin.end();
      await gateway.close();
    }
  });
});
