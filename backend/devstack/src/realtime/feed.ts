// The change feed: a trigger on every table of the supabase_realtime publication writes each
// row change to the gateway's own schema and wakes the gateway with NOTIFY. The schema is
// created here, at start, so the migrations stay as they would be deployed to Supabase.
import { randomUUID } from "node:crypto";
import { EventEmitter } from "node:events";
import pg from "pg";

export type ChangeType = "INSERT" | "UPDATE" | "DELETE";

export type Change = {
  id: number;
  schema: string;
  table: string;
  type: ChangeType;
  commitTimestamp: string;
  record: Record<string, unknown> | null;
  oldRecord: Record<string, unknown> | null;
};

const installSql = `
begin;
-- Two gateways starting on one database must not replace the function at the same time.
select pg_advisory_xact_lock(74130001);
create schema if not exists devstack_realtime;
revoke all on schema devstack_realtime from public;
create table if not exists devstack_realtime.changes (
  id bigserial primary key,
  committed_at timestamptz not null default now(),
  schema_name text not null,
  table_name text not null,
  op text not null,
  record jsonb,
  old_record jsonb
);
create or replace function devstack_realtime.capture() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
  change_id bigint;
begin
  -- clock_timestamp(): the moment of the change, not the start of its transaction.
  insert into devstack_realtime.changes (committed_at, schema_name, table_name, op, record, old_record)
  values (clock_timestamp(), tg_table_schema, tg_table_name, tg_op,
          case when tg_op <> 'DELETE' then to_jsonb(new) end,
          case when tg_op <> 'INSERT' then to_jsonb(old) end)
  returning id into change_id;
  perform pg_notify('devstack_realtime', change_id::text);
  return null;
end
$$;
do $$
declare
  t record;
begin
  for t in select schemaname, tablename from pg_publication_tables where pubname = 'supabase_realtime' loop
    execute format(
      'create or replace trigger devstack_realtime_capture after insert or update or delete on %I.%I '
      'for each row execute function devstack_realtime.capture()', t.schemaname, t.tablename);
  end loop;
end
$$;
commit;
`;

type ChangeRow = {
  id: string;
  committed_at: Date;
  schema_name: string;
  table_name: string;
  op: ChangeType;
  record: Record<string, unknown> | null;
  old_record: Record<string, unknown> | null;
};

/** Emits 'changes' with the newly committed row changes in id order, and 'status' ('ok' | 'error'). */
export class ChangeFeed extends EventEmitter {
  private client: pg.Client | undefined;
  private floor = 0;
  private readonly seen = new Map<number, number>();
  private lastPrune = 0;
  private draining: Promise<void> = Promise.resolve();
  private pending = false;
  private stopped = false;
  private retryTimer: NodeJS.Timeout | undefined;

  /** The listening connection's application_name, unique per gateway. */
  readonly connectionName = `lyrafold-devstack-feed-${randomUUID().slice(0, 8)}`;

  constructor(private readonly ownerUrl: string) {
    super();
  }

  async start(): Promise<void> {
    const setup = new pg.Client({
      connectionString: this.ownerUrl,
      application_name: "lyrafold-devstack-setup",
    });
    await setup.connect();
    try {
      await setup.query(installSql);
    } finally {
      await setup.end();
    }
    await this.connect();
  }

  private async connect(): Promise<void> {
    const client = new pg.Client({
      connectionString: this.ownerUrl,
      application_name: this.connectionName,
    });
    client.on("error", () => this.lost(client));
    client.on("end", () => this.lost(client));
    await client.connect();
    client.on("notification", () => this.schedule());
    await client.query("listen devstack_realtime");
    if (this.floor === 0) {
      const { rows } = await client.query<{ max: string | null }>(
        "select max(id) as max from devstack_realtime.changes",
      );
      this.floor = Number(rows[0]?.max ?? 0);
    }
    this.client = client;
    this.emit("status", "ok");
    this.schedule();
  }

  private lost(client: pg.Client): void {
    if (this.client !== client || this.stopped) return;
    this.client = undefined;
    this.emit("status", "error");
    this.retryTimer = setTimeout(() => void this.reconnect(), 1000);
  }

  private async reconnect(): Promise<void> {
    if (this.stopped) return;
    try {
      await this.connect();
    } catch {
      this.retryTimer = setTimeout(() => void this.reconnect(), 2000);
    }
  }

  get healthy(): boolean {
    return this.client !== undefined;
  }

  private schedule(): void {
    if (this.pending) return;
    this.pending = true;
    this.draining = this.draining.then(async () => {
      this.pending = false;
      await this.drain();
    });
  }

  // Row ids are taken at insert time, so a transaction can commit after a higher id was
  // already seen. Rows are therefore tracked by id for a minute instead of by a high-water mark,
  // and several gateways may read the same table; old rows are removed by time.
  private async drain(): Promise<void> {
    const client = this.client;
    if (!client) return;
    try {
      const { rows } = await client.query<ChangeRow>(
        "select * from devstack_realtime.changes where id > $1 order by id limit 1000",
        [this.floor],
      );
      const batch: Change[] = [];
      for (const row of rows) {
        const id = Number(row.id);
        if (this.seen.has(id)) continue;
        this.seen.set(id, row.committed_at.getTime());
        batch.push({
          id,
          schema: row.schema_name,
          table: row.table_name,
          type: row.op,
          commitTimestamp: row.committed_at.toISOString(),
          record: row.record,
          oldRecord: row.old_record,
        });
      }
      if (batch.length > 0) {
        const listeners = this.listeners("changes") as ((c: Change[]) => Promise<void>)[];
        await Promise.all(listeners.map((l) => l(batch)));
      }
      this.prune(client);
    } catch {
      // The connection handlers report the loss; the next notification drains again.
    }
  }

  private prune(client: pg.Client): void {
    const now = Date.now();
    if (now - this.lastPrune < 10_000) return;
    this.lastPrune = now;
    for (const [id, committed] of this.seen) {
      if (committed < now - 60_000) {
        this.floor = Math.max(this.floor, id);
        this.seen.delete(id);
      }
    }
    client
      .query("delete from devstack_realtime.changes where committed_at < now() - interval '10 minutes'")
      .catch(() => undefined);
  }

  async stop(): Promise<void> {
    this.stopped = true;
    if (this.retryTimer) clearTimeout(this.retryTimer);
    await this.draining;
    const client = this.client;
    this.client = undefined;
    await client?.end().catch(() => undefined);
  }
}
