// A backend client stand-in: reads and procedure calls wait until the test answers them (or a
// responder answers at once); channels record their bindings and can be sent events.
import type { SupabaseClient } from "@supabase/supabase-js";

export interface Read {
  table: string;
  filters: Record<string, unknown>;
  resolve(data: unknown): void;
  fail(message: string): void;
}

export interface Call {
  name: string;
  args: Record<string, unknown>;
  resolve(data?: unknown): void;
  fail(message: string): void;
}

type Handler = (payload: never) => void;

export interface FakeChannel {
  name: string;
  bindings: { type: string; filter: Record<string, string>; handler: Handler }[];
  status?: (status: string) => void;
  removed: boolean;
}

type Answer = { data: unknown; error: unknown };

export class FakeBackendClient {
  readonly reads: Read[] = [];
  readonly calls: Call[] = [];
  readonly channels: FakeChannel[] = [];
  /** Answers a read at once when it returns data; undefined leaves it pending. */
  responder: (table: string, filters: Record<string, unknown>) => unknown = () => undefined;

  asClient(): SupabaseClient {
    return this as unknown as SupabaseClient;
  }

  from(table: string) {
    const filters: Record<string, unknown> = {};
    let settled: Promise<Answer> | undefined;
    const start = () =>
      (settled ??= new Promise<Answer>((resolve) => {
        const auto = this.responder(table, filters);
        if (auto !== undefined) return resolve({ data: auto, error: null });
        this.reads.push({
          table,
          filters: { ...filters },
          resolve: (data) => resolve({ data, error: null }),
          fail: (message) => resolve({ data: null, error: { message } }),
        });
      }));
    const query = {
      select: () => query,
      eq: (column: string, value: unknown) => {
        filters[column] = value;
        return query;
      },
      order: () => query,
      limit: () => query,
      maybeSingle: () => query,
      then: <T>(done: (answer: Answer) => T, failed?: (reason: unknown) => T) => start().then(done, failed),
    };
    return query;
  }

  rpc(name: string, args: Record<string, unknown>) {
    return new Promise<Answer>((resolve) => {
      this.calls.push({
        name,
        args,
        resolve: (data = null) => resolve({ data, error: null }),
        fail: (message) => resolve({ data: null, error: { message } }),
      });
    });
  }

  /** Takes the pending reads that match and forgets them. */
  take(match: (read: Read) => boolean): Read[] {
    const taken = this.reads.filter(match);
    for (const read of taken) this.reads.splice(this.reads.indexOf(read), 1);
    return taken;
  }

  getChannels() {
    return [];
  }

  channel(name: string) {
    const channel: FakeChannel = { name, bindings: [], removed: false };
    this.channels.push(channel);
    const api = {
      on: (type: string, filter: Record<string, string>, handler: Handler) => {
        channel.bindings.push({ type, filter, handler });
        return api;
      },
      subscribe: (status: (status: string) => void) => {
        channel.status = status;
        return api;
      },
      channel,
    };
    return api;
  }

  async removeChannel(api: { channel: FakeChannel }) {
    api.channel.removed = true;
    return "ok";
  }

  live(name: string): FakeChannel {
    const found = this.channels.find((c) => c.name === name && !c.removed);
    if (!found) throw new Error(`no live channel ${name}`);
    return found;
  }

  /** Delivers an event as the client does: a change only to the binding of its table. */
  emit(
    name: string,
    type: "postgres_changes" | "system",
    payload: { table?: string } & Record<string, unknown>,
  ) {
    for (const b of this.live(name).bindings) {
      if (b.type === type && (type === "system" || b.filter.table === payload.table))
        b.handler(payload as never);
    }
  }
}
