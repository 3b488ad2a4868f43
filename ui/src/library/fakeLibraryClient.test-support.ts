// A backend client stand-in for the library's reads and realtime channel, driven by the test.
import type { SupabaseClient } from "@supabase/supabase-js";

interface Read {
  table: string;
  band: string;
  resolve(rows: unknown[]): void;
  fail(message: string): void;
}

type Handler = (payload: never) => void;

export interface FakeChannel {
  name: string;
  bindings: { type: string; filter: Record<string, string>; handler: Handler }[];
  status?: (status: string) => void;
  removed: boolean;
}

export class FakeLibraryClient {
  readonly reads: Read[] = [];
  readonly channels: FakeChannel[] = [];

  asClient(): SupabaseClient {
    return this as unknown as SupabaseClient;
  }

  from(table: string) {
    let band = "";
    const query = {
      select: () => query,
      eq: (_column: string, value: string) => {
        band = value;
        return query;
      },
      order: () =>
        new Promise((resolve) => {
          this.reads.push({
            table,
            band,
            resolve: (rows) => resolve({ data: rows, error: null }),
            fail: (message) => resolve({ data: null, error: { message } }),
          });
        }),
    };
    return query;
  }

  /** Answers the pending reads of the band (songs and jobs) and forgets them. */
  answer(band: string, songs: unknown[], jobs: unknown[] = []) {
    for (const read of this.take(band)) read.resolve(read.table === "songs" ? songs : jobs);
  }

  failReads(band: string, message: string) {
    for (const read of this.take(band)) read.fail(message);
  }

  pending(band: string): number {
    return this.reads.filter((r) => r.band === band).length;
  }

  private take(band: string): Read[] {
    const taken = this.reads.filter((r) => r.band === band);
    for (const r of taken) this.reads.splice(this.reads.indexOf(r), 1);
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

  /** The live channel of the band. */
  live(band: string): FakeChannel {
    const found = this.channels.find((c) => c.name === `library-${band}` && !c.removed);
    if (!found) throw new Error(`no channel for ${band}`);
    return found;
  }

  /** Delivers an event as the client does: a change only to the binding of its table. */
  emit(
    band: string,
    type: "postgres_changes" | "system",
    payload: { table?: string } & Record<string, unknown>,
  ) {
    for (const b of this.live(band).bindings) {
      if (b.type === type && (type === "system" || b.filter.table === payload.table))
        b.handler(payload as never);
    }
  }
}
