// What the public schema offers, read from the system catalogue. Request text is only ever
// compared against these names; it never reaches SQL as an identifier otherwise.
import type pg from "pg";

export type Relation = {
  name: string;
  columns: Map<string, string>;
  primaryKey: string[];
};

export type FunctionArg = { name: string; type: string };

export type FunctionInfo = {
  name: string;
  args: FunctionArg[];
  /** The last `defaults` arguments may be left out. */
  defaults: number;
  returnsSet: boolean;
  returns: "void" | "scalar" | "composite";
  /** Volatile functions may write; only the others may be called over GET and HEAD. */
  volatile: boolean;
};

export type Snapshot = {
  relations: Map<string, Relation>;
  functions: Map<string, FunctionInfo[]>;
};

const relationsSql = `
  select c.relname as name, a.attname as column, format_type(a.atttypid, a.atttypmod) as type,
         coalesce(a.attnum = any(i.indkey::int2[]), false) as in_pk, a.attnum
    from pg_class c
    join pg_namespace n on n.oid = c.relnamespace
    join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
    left join pg_index i on i.indrelid = c.oid and i.indisprimary
   where n.nspname = 'public' and c.relkind in ('r', 'v', 'm', 'p', 'f')
   order by c.relname, a.attnum`;

const functionsSql = `
  select p.proname as name, p.proretset as returns_set, p.provolatile = 'v' as volatile, p.pronargdefaults as defaults,
         format_type(p.prorettype, null) as rettype, t.typtype,
         coalesce(p.proargnames, '{}') as argnames,
         coalesce(p.proargmodes::text[], '{}') as argmodes,
         array(select format_type(x, null) from unnest(p.proargtypes) with ordinality u(x, i) order by i) as intypes
    from pg_proc p
    join pg_namespace n on n.oid = p.pronamespace
    join pg_type t on t.oid = p.prorettype
   where n.nspname = 'public' and p.prokind = 'f'`;

type RelationRow = { name: string; column: string; type: string; in_pk: boolean };
type FunctionRow = {
  name: string;
  returns_set: boolean;
  volatile: boolean;
  defaults: number;
  rettype: string;
  typtype: string;
  argnames: string[];
  argmodes: string[];
  intypes: string[];
};

function toFunction(row: FunctionRow): FunctionInfo | undefined {
  const inputNames = row.argnames.filter((_, i) => {
    const mode = row.argmodes[i] ?? "i";
    return mode === "i" || mode === "b" || mode === "v";
  });
  // Functions with unnamed input arguments cannot be called by name.
  if (row.intypes.length > 0 && inputNames.length !== row.intypes.length) return undefined;
  if (inputNames.some((n) => n === "")) return undefined;
  const args = inputNames.map((name, i) => ({ name, type: row.intypes[i] ?? "text" }));
  const hasOut = row.argmodes.some((m) => m === "o" || m === "t" || m === "b");
  const returns =
    row.rettype === "void"
      ? "void"
      : row.typtype === "c" || row.rettype === "record" || hasOut
        ? "composite"
        : "scalar";
  return {
    name: row.name,
    args,
    defaults: row.defaults,
    returnsSet: row.returns_set,
    returns,
    volatile: row.volatile,
  };
}

export async function readSnapshot(client: pg.Pool | pg.PoolClient): Promise<Snapshot> {
  const relations = new Map<string, Relation>();
  const rel = await client.query<RelationRow>(relationsSql);
  for (const row of rel.rows) {
    let r = relations.get(row.name);
    if (!r) {
      r = { name: row.name, columns: new Map(), primaryKey: [] };
      relations.set(row.name, r);
    }
    r.columns.set(row.column, row.type);
    if (row.in_pk) r.primaryKey.push(row.column);
  }
  const functions = new Map<string, FunctionInfo[]>();
  const fn = await client.query<FunctionRow>(functionsSql);
  for (const row of fn.rows) {
    const info = toFunction(row);
    if (!info) continue;
    const list = functions.get(info.name) ?? [];
    list.push(info);
    functions.set(info.name, list);
  }
  return { relations, functions };
}

/** The catalogue is read at start and again when a name is not found (after a migration). */
export class Catalogue {
  private snapshot: Snapshot = { relations: new Map(), functions: new Map() };
  private lastReload = 0;
  private loading: Promise<void> | undefined;

  constructor(
    private readonly pool: pg.Pool,
    private readonly minReloadMs = 1000,
  ) {}

  async reload(): Promise<void> {
    this.loading ??= readSnapshot(this.pool)
      .then((s) => {
        this.snapshot = s;
        this.lastReload = Date.now();
      })
      .finally(() => {
        this.loading = undefined;
      });
    return this.loading;
  }

  private async lookup<T>(find: (s: Snapshot) => T | undefined): Promise<T | undefined> {
    const found = find(this.snapshot);
    if (found !== undefined) return found;
    if (Date.now() - this.lastReload < this.minReloadMs) return undefined;
    await this.reload();
    return find(this.snapshot);
  }

  relation(name: string): Promise<Relation | undefined> {
    return this.lookup((s) => s.relations.get(name));
  }

  functions(name: string): Promise<FunctionInfo[] | undefined> {
    return this.lookup((s) => s.functions.get(name));
  }
}

export function quoteIdent(name: string): string {
  return '"' + name.replaceAll('"', '""') + '"';
}
