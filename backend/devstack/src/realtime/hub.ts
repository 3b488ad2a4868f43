// /realtime/v1/websocket: channels with postgres_changes bindings, heartbeats, token updates,
// system events; each change goes only to subscribers whose role may see the row.
import type { IncomingMessage } from "node:http";
import type { Duplex } from "node:stream";
import { WebSocketServer, type WebSocket } from "ws";
import type { Context } from "../context.js";
import type { Db } from "../db.js";
import { verifyRequestToken, type Claims } from "../jwt.js";
import type { Change, ChangeFeed, ChangeType } from "./feed.js";
import { parseRowFilter, rowMatches, type RowFilter } from "./filter.js";
import { decodeFrame, encodeFrame, type Frame, type Vsn } from "./protocol.js";
import { Visibility } from "./visibility.js";

type Binding = {
  id: number;
  event: "*" | ChangeType;
  schema: string;
  table: string;
  filter?: RowFilter;
  /** Echoed in the join reply exactly as the client sent it. */
  echo: Record<string, unknown>;
};

type Channel = {
  topic: string;
  joinRef: string | null;
  claims: Claims;
  bindings: Binding[];
};

type Connection = {
  socket: WebSocket;
  vsn: Vsn;
  channels: Map<string, Channel>;
  lastSeen: number;
  defaultClaims: Claims;
  /** Users whose tokens joined channels on this socket; each counts it towards their cap. */
  users: Set<string>;
  /** Frames are handled one after the other, so a token update cannot overtake its join. */
  queue: Promise<void>;
};

const idleLimitMs = 90_000;
// The app joins one channel per screen and band with a few bindings over one socket per window;
// these bounds only keep one client from making every change fan out over thousands of
// bindings or sockets.
export const realtimeLimits = {
  channelsPerSocket: 100,
  bindingsPerChannel: 100,
  bindingsPerSocket: 200,
  socketsPerUser: 10,
};

export class RealtimeHub {
  private readonly wss = new WebSocketServer({ noServer: true, maxPayload: 1024 * 1024 });
  private readonly connections = new Set<Connection>();
  private readonly visibility: Visibility;
  private nextBindingId = 1000;
  private idleTimer: NodeJS.Timeout;

  constructor(
    private readonly ctx: Context,
    private readonly feed: ChangeFeed,
    checksDb: Db,
  ) {
    this.visibility = new Visibility(checksDb, ctx.catalogue);
    feed.on("changes", (changes: Change[]) => this.deliverAll(changes));
    feed.on("status", (status: "ok" | "error") => this.broadcastStatus(status));
    this.idleTimer = setInterval(() => this.closeIdle(), 15_000);
    this.idleTimer.unref();
  }

  /** Accepts the upgrade when `apikey` holds a valid key; the vsn parameter picks the frame format. */
  upgrade(req: IncomingMessage, socket: Duplex, head: Buffer, url: URL): void {
    const key = url.searchParams.get("apikey");
    const keys = this.ctx.config.secrets;
    if (key !== keys.anonKey && key !== keys.serviceRoleKey) {
      socket.end("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    const vsn: Vsn = url.searchParams.get("vsn") === "1.0.0" ? "1.0.0" : "2.0.0";
    const defaultClaims: Claims = { role: key === keys.serviceRoleKey ? "service_role" : "anon" };
    this.wss.handleUpgrade(req, socket, head, (ws) => this.accept(ws, vsn, defaultClaims));
  }

  private accept(socket: WebSocket, vsn: Vsn, defaultClaims: Claims): void {
    const conn: Connection = {
      socket,
      vsn,
      channels: new Map(),
      lastSeen: Date.now(),
      defaultClaims,
      users: new Set(),
      queue: Promise.resolve(),
    };
    this.connections.add(conn);
    socket.on("message", (data, isBinary) => {
      conn.lastSeen = Date.now();
      if (isBinary) return;
      const frame = decodeFrame(data.toString(), vsn);
      if (frame) conn.queue = conn.queue.then(() => this.onFrame(conn, frame)).catch(() => undefined);
    });
    socket.on("close", () => this.connections.delete(conn));
    socket.on("error", () => socket.terminate());
  }

  private send(conn: Connection, frame: Frame): void {
    if (conn.socket.readyState === conn.socket.OPEN) conn.socket.send(encodeFrame(frame, conn.vsn));
  }

  private reply(
    conn: Connection,
    frame: Frame,
    status: "ok" | "error",
    response: Record<string, unknown>,
  ): void {
    this.send(conn, {
      joinRef: frame.joinRef,
      ref: frame.ref,
      topic: frame.topic,
      event: "phx_reply",
      payload: { status, response },
    });
  }

  private async onFrame(conn: Connection, frame: Frame): Promise<void> {
    if (frame.topic === "phoenix") {
      if (frame.event === "heartbeat") this.reply(conn, frame, "ok", {});
      return;
    }
    switch (frame.event) {
      case "phx_join":
        return this.join(conn, frame);
      case "phx_leave":
        conn.channels.delete(frame.topic);
        this.reply(conn, frame, "ok", {});
        return;
      case "access_token":
        return this.updateToken(conn, frame);
      default:
        // Broadcast and presence are not offered; their messages are ignored.
        return;
    }
  }

  private async claimsFor(conn: Connection, token: unknown): Promise<Claims | string> {
    if (token === undefined || token === null || token === "") return conn.defaultClaims;
    if (typeof token !== "string") return "Invalid token";
    const verified = await verifyRequestToken(this.ctx.config.secrets.jwtSecret, token);
    if (!verified.ok) return verified.error.kind === "expired" ? "Token has expired" : "Invalid token";
    return verified.claims;
  }

  private async parseBindings(raw: unknown): Promise<Binding[] | string> {
    if (raw === undefined) return [];
    if (!Array.isArray(raw)) return "Invalid postgres_changes configuration";
    if (raw.length > realtimeLimits.bindingsPerChannel) {
      return `Too many postgres_changes bindings in one channel: at most ${realtimeLimits.bindingsPerChannel}`;
    }
    const bindings: Binding[] = [];
    for (const item of raw) {
      if (typeof item !== "object" || item === null) return "Invalid postgres_changes configuration";
      const b = item as Record<string, unknown>;
      const event = typeof b.event === "string" ? b.event.toUpperCase() : "*";
      if (!["*", "INSERT", "UPDATE", "DELETE"].includes(event)) return `Unsupported event ${String(b.event)}`;
      const schema = typeof b.schema === "string" ? b.schema : "public";
      const table = typeof b.table === "string" ? b.table : "";
      if (schema !== "public") return `Unknown schema ${schema}`;
      const relation = table ? await this.ctx.catalogue.relation(table) : undefined;
      if (!relation)
        return `Unable to subscribe to changes with given parameters: table ${table} does not exist`;
      let filter: RowFilter | undefined;
      if (typeof b.filter === "string" && b.filter !== "") {
        filter = parseRowFilter(b.filter);
        if (!filter || !relation.columns.has(filter.column)) return `Invalid filter ${b.filter}`;
      }
      bindings.push({
        id: this.nextBindingId++,
        event: event as Binding["event"],
        schema,
        table,
        filter,
        echo: b,
      });
    }
    return bindings;
  }

  private async join(conn: Connection, frame: Frame): Promise<void> {
    if (!frame.topic.startsWith("realtime:")) {
      return this.reply(conn, frame, "error", { reason: "Unknown topic" });
    }
    const claims = await this.claimsFor(conn, frame.payload.access_token);
    if (typeof claims === "string") return this.reply(conn, frame, "error", { reason: claims });
    const config = (frame.payload.config ?? {}) as Record<string, unknown>;
    const bindings = await this.parseBindings(config.postgres_changes);
    if (typeof bindings === "string") return this.reply(conn, frame, "error", { reason: bindings });
    const overLimit =
      this.socketLimitProblem(conn, frame.topic, bindings.length) ?? this.claimUserPlace(conn, claims);
    if (overLimit) return this.reply(conn, frame, "error", { reason: overLimit });
    conn.channels.set(frame.topic, { topic: frame.topic, joinRef: frame.joinRef, claims, bindings });
    const echo = bindings.map((b) => ({
      event: b.echo.event ?? "*",
      schema: b.echo.schema ?? "public",
      table: b.echo.table,
      ...(b.echo.filter !== undefined ? { filter: b.echo.filter } : {}),
      id: b.id,
    }));
    this.reply(conn, frame, "ok", { postgres_changes: echo });
    if (bindings.length > 0) {
      const healthy = this.feed.healthy;
      this.send(conn, {
        joinRef: frame.joinRef,
        ref: null,
        topic: frame.topic,
        event: "system",
        payload: {
          channel: frame.topic.slice("realtime:".length),
          extension: "postgres_changes",
          message: healthy ? "Subscribed to PostgreSQL" : "Change feed unavailable",
          status: healthy ? "ok" : "error",
        },
      });
    }
  }

  /** A re-join of a topic replaces its channel, so that channel does not count. */
  private socketLimitProblem(conn: Connection, topic: string, newBindings: number): string | undefined {
    const others = [...conn.channels.values()].filter((c) => c.topic !== topic);
    if (others.length >= realtimeLimits.channelsPerSocket) {
      return `Too many channels on this connection: at most ${realtimeLimits.channelsPerSocket}`;
    }
    const bound = others.reduce((sum, c) => sum + c.bindings.length, 0);
    if (bound + newBindings > realtimeLimits.bindingsPerSocket) {
      return `Too many postgres_changes bindings on this connection: at most ${realtimeLimits.bindingsPerSocket}`;
    }
    return undefined;
  }

  /** Counts the socket for the token's user, unless that user has all their sockets already. */
  private claimUserPlace(conn: Connection, claims: Claims): string | undefined {
    const user = claims.sub;
    if (typeof user !== "string" || conn.users.has(user)) return undefined;
    let sockets = 0;
    for (const other of this.connections) if (other.users.has(user)) sockets++;
    if (sockets >= realtimeLimits.socketsPerUser) {
      return `Too many connections for this user: at most ${realtimeLimits.socketsPerUser}`;
    }
    conn.users.add(user);
    return undefined;
  }

  private async updateToken(conn: Connection, frame: Frame): Promise<void> {
    const channel = conn.channels.get(frame.topic);
    if (!channel) return;
    const verified = await this.claimsFor(conn, frame.payload.access_token);
    const claims =
      typeof verified === "string" ? verified : (this.claimUserPlace(conn, verified) ?? verified);
    if (typeof claims === "string") {
      // An unusable token stops delivery on this channel until a valid one arrives.
      channel.claims = { role: "anon" };
      this.send(conn, {
        joinRef: channel.joinRef,
        ref: null,
        topic: channel.topic,
        event: "system",
        payload: { channel: channel.topic.slice(9), extension: "system", message: claims, status: "error" },
      });
      return;
    }
    channel.claims = claims;
  }

  private matches(binding: Binding, change: Change): boolean {
    if (binding.table !== change.table || binding.schema !== change.schema) return false;
    if (binding.event !== "*" && binding.event !== change.type) return false;
    if (!binding.filter) return true;
    const row = change.type === "DELETE" ? change.oldRecord : change.record;
    return rowMatches(binding.filter, row);
  }

  /** Checks of a whole batch run side by side; each connection still receives them in order. */
  private async deliverAll(changes: Change[]): Promise<void> {
    const plans = await Promise.all(changes.map((c) => this.plan(c)));
    for (const plan of plans) {
      for (const delivery of plan) {
        if (await delivery.visible) delivery.send();
      }
    }
  }

  private async plan(change: Change): Promise<{ visible: Promise<boolean>; send: () => void }[]> {
    const relation = await this.ctx.catalogue.relation(change.table);
    const columns = relation ? [...relation.columns].map(([name, type]) => ({ name, type })) : [];
    const checks = new Map<string, Promise<boolean>>();
    const plan: { visible: Promise<boolean>; send: () => void }[] = [];
    for (const conn of this.connections) {
      for (const channel of conn.channels.values()) {
        const ids = channel.bindings.filter((b) => this.matches(b, change)).map((b) => b.id);
        if (ids.length === 0) continue;
        const exp = channel.claims.exp;
        if (typeof exp === "number" && exp * 1000 < Date.now()) continue;
        // One visibility check per distinct caller and change.
        const key = JSON.stringify([channel.claims.role, channel.claims.sub ?? null]);
        let visible = checks.get(key);
        if (!visible) {
          visible = this.visibility.visible(channel.claims, change);
          checks.set(key, visible);
        }
        plan.push({
          visible,
          send: () => {
            if (!this.connections.has(conn) || conn.channels.get(channel.topic) !== channel) return;
            this.send(conn, {
              joinRef: null,
              ref: null,
              topic: channel.topic,
              event: "postgres_changes",
              payload: {
                ids,
                data: {
                  schema: change.schema,
                  table: change.table,
                  commit_timestamp: change.commitTimestamp,
                  type: change.type,
                  columns,
                  record: change.record ?? {},
                  old_record: change.oldRecord ?? {},
                  errors: null,
                },
              },
            });
          },
        });
      }
    }
    return plan;
  }

  private broadcastStatus(status: "ok" | "error"): void {
    for (const conn of this.connections) {
      for (const channel of conn.channels.values()) {
        if (channel.bindings.length === 0) continue;
        this.send(conn, {
          joinRef: channel.joinRef,
          ref: null,
          topic: channel.topic,
          event: "system",
          payload: {
            channel: channel.topic.slice("realtime:".length),
            extension: "postgres_changes",
            message: status === "ok" ? "Subscribed to PostgreSQL" : "Change feed unavailable",
            status,
          },
        });
      }
    }
  }

  private closeIdle(): void {
    const limit = Date.now() - idleLimitMs;
    for (const conn of this.connections) if (conn.lastSeen < limit) conn.socket.terminate();
  }

  async close(): Promise<void> {
    clearInterval(this.idleTimer);
    for (const conn of this.connections) conn.socket.terminate();
    this.connections.clear();
    await new Promise<void>((resolve) => this.wss.close(() => resolve()));
  }
}
