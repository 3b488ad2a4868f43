// May this subscriber see a changed row? Inserts and updates are answered by re-reading the row
// under the subscriber's role and claims, so row-level security decides. A deleted row cannot be
// re-read; its old image is tested against the table's SELECT policies in the same role.
import type { Db } from "../db.js";
import type { Claims } from "../jwt.js";
import { quoteIdent, type Catalogue } from "../rest/catalogue.js";
import type { Change } from "./feed.js";

type PolicySet = { rls: boolean; permissive: string[]; restrictive: string[] };

export class Visibility {
  private readonly policyCache = new Map<string, { at: number; value: PolicySet }>();

  constructor(
    private readonly db: Db,
    private readonly catalogue: Catalogue,
  ) {}

  async visible(claims: Claims, change: Change): Promise<boolean> {
    if (change.schema !== "public") return false;
    try {
      if (change.type === "DELETE") return await this.oldRowVisible(claims, change);
      return await this.rowVisible(claims, change);
    } catch {
      return false;
    }
  }

  private async rowVisible(claims: Claims, change: Change): Promise<boolean> {
    const relation = await this.catalogue.relation(change.table);
    const record = change.record;
    if (!relation || !record) return false;
    if (relation.primaryKey.length === 0) return this.oldRowVisible(claims, { ...change, oldRecord: record });
    const values = relation.primaryKey.map((k) => record[k]);
    const where = relation.primaryKey.map((k, i) => `${quoteIdent(k)} = $${i + 1}`).join(" and ");
    const { rowCount } = await this.db.asClaims(claims, (tx) =>
      tx.query(`select 1 from public.${quoteIdent(relation.name)} where ${where}`, values.map(textValue)),
    );
    return (rowCount ?? 0) > 0;
  }

  private async oldRowVisible(claims: Claims, change: Change): Promise<boolean> {
    const relation = await this.catalogue.relation(change.table);
    if (!relation || !change.oldRecord) return false;
    const policies = await this.policies(change.table, claims.role);
    const alias = quoteIdent(relation.name);
    const source = `from jsonb_populate_record(null::public.${alias}, $1::jsonb) as ${alias}`;
    let condition: string;
    if (!policies.rls || claims.role === "service_role") {
      condition = "true";
    } else if (policies.permissive.length === 0) {
      return false;
    } else {
      condition = `(${policies.permissive.map((q) => `(${q})`).join(" or ")})`;
      for (const q of policies.restrictive) condition += ` and (${q})`;
    }
    const { rows } = await this.db.asClaims(claims, (tx) =>
      tx.query<{ ok: boolean }>(
        `select has_table_privilege(current_user, 'public.${alias.replaceAll("'", "''")}', 'select')
                and exists (select 1 ${source} where ${condition}) as ok`,
        [JSON.stringify(change.oldRecord)],
      ),
    );
    return rows[0]?.ok === true;
  }

  /** The USING expressions of the table's SELECT policies for a role, from the catalogue. */
  private async policies(table: string, role: string): Promise<PolicySet> {
    const key = `${table}\0${role}`;
    const cached = this.policyCache.get(key);
    if (cached && Date.now() - cached.at < 5000) return cached.value;
    const { rows } = await this.db.pool.query<{
      rls: boolean;
      permissive: string | null;
      qual: string | null;
    }>(
      `select c.relrowsecurity as rls, p.permissive, p.qual
         from pg_class c join pg_namespace n on n.oid = c.relnamespace
         left join pg_policies p on p.schemaname = n.nspname and p.tablename = c.relname
              and p.cmd in ('SELECT', 'ALL') and p.roles && array[$2, 'public']::name[]
        where n.nspname = 'public' and c.relname = $1`,
      [table, role],
    );
    const value: PolicySet = { rls: rows[0]?.rls ?? true, permissive: [], restrictive: [] };
    for (const row of rows) {
      if (row.permissive === null) continue;
      // A policy without USING lets no row through for reading.
      const qual = row.qual ?? "false";
      (row.permissive === "PERMISSIVE" ? value.permissive : value.restrictive).push(qual);
    }
    this.policyCache.set(key, { at: Date.now(), value });
    return value;
  }
}

function textValue(v: unknown): string | null {
  if (v === null || v === undefined) return null;
  return typeof v === "string" ? v : JSON.stringify(v);
}
