// Builds parameterised statements from a parsed query. Every identifier has been checked
// against the catalogue and is quoted; every request value travels as a parameter.
import { quoteIdent, type FunctionInfo, type Relation } from "./catalogue.js";
import { restError, type RestError } from "./errors.js";
import type { Filter, Query } from "./query.js";

export type Statement = { text: string; values: unknown[] };

type Built<T> = { ok: true; value: T } | { ok: false; error: RestError };

const comparisonSql = { eq: "=", neq: "<>", gt: ">", gte: ">=", lt: "<", lte: "<=" } as const;
const isSql = { null: "is null", true: "is true", false: "is false", unknown: "is unknown" } as const;

function missingColumn(relation: Relation, column: string): RestError {
  return restError(400, "42703", `column ${relation.name}.${column} does not exist`);
}

function checkColumns(relation: Relation, names: Iterable<string>): RestError | undefined {
  for (const name of names) if (!relation.columns.has(name)) return missingColumn(relation, name);
  return undefined;
}

function target(relation: Relation): string {
  return `public.${quoteIdent(relation.name)}`;
}

function selectList(relation: Relation, select: string[]): Built<string> {
  if (select.length === 0) return { ok: true, value: "*" };
  const error = checkColumns(relation, select);
  if (error) return { ok: false, error };
  return { ok: true, value: select.map(quoteIdent).join(", ") };
}

function whereClause(relation: Relation, filters: Filter[], values: unknown[]): Built<string> {
  const error = checkColumns(
    relation,
    filters.map((f) => f.column),
  );
  if (error) return { ok: false, error };
  const parts = filters.map((f) => {
    const col = quoteIdent(f.column);
    if (f.op === "is") return `${col} ${isSql[f.value]}`;
    values.push(f.value);
    if (f.op === "in") return `${col} = any($${values.length})`;
    return `${col} ${comparisonSql[f.op]} $${values.length}`;
  });
  return { ok: true, value: parts.length ? ` where ${parts.join(" and ")}` : "" };
}

function orderClause(relation: Relation, query: Query): Built<string> {
  const error = checkColumns(
    relation,
    query.order.map((o) => o.column),
  );
  if (error) return { ok: false, error };
  const parts = query.order.map(
    (o) => `${quoteIdent(o.column)} ${o.descending ? "desc" : "asc"}` + (o.nulls ? ` nulls ${o.nulls}` : ""),
  );
  return { ok: true, value: parts.length ? ` order by ${parts.join(", ")}` : "" };
}

/** select coalesce(json_agg(...)) returns the rows as one JSON text plus their count. */
export function buildRead(relation: Relation, query: Query): Built<Statement> {
  const values: unknown[] = [];
  const list = selectList(relation, query.select);
  if (!list.ok) return list;
  const where = whereClause(relation, query.filters, values);
  if (!where.ok) return where;
  const order = orderClause(relation, query);
  if (!order.ok) return order;
  let paging = "";
  if (query.limit !== undefined) {
    values.push(query.limit);
    paging += ` limit $${values.length}`;
  }
  if (query.offset !== undefined) {
    values.push(query.offset);
    paging += ` offset $${values.length}`;
  }
  const inner = `select ${list.value} from ${target(relation)}${where.value}${order.value}${paging}`;
  return {
    ok: true,
    value: {
      text: `select coalesce(json_agg(_t), '[]')::text as body, count(_t) as n from (${inner}) _t`,
      values,
    },
  };
}

function checkPayloadColumns(relation: Relation, keys: string[]): RestError | undefined {
  const missing = keys.find((key) => !relation.columns.has(key));
  if (missing === undefined) return undefined;
  return restError(
    400,
    "PGRST204",
    `Could not find the '${missing}' column of '${relation.name}' in the schema cache`,
  );
}

/** Insert from a JSON payload through json_populate_recordset, as PostgREST does. */
export function buildInsert(
  relation: Relation,
  query: Query,
  rows: Record<string, unknown>[],
  representation: boolean,
): Built<Statement> {
  const keys = query.columns ?? [...new Set(rows.flatMap((r) => Object.keys(r)))];
  const error = checkPayloadColumns(relation, keys);
  if (error) return { ok: false, error };
  if (keys.length === 0) {
    return finishWrite(relation, query, `insert into ${target(relation)} default values`, [], representation);
  }
  const cols = keys.map(quoteIdent).join(", ");
  const insert = `insert into ${target(relation)} (${cols}) select ${cols} from json_populate_recordset(null::${target(relation)}, $1::json)`;
  return finishWrite(relation, query, insert, [JSON.stringify(rows)], representation);
}

export function buildUpdate(
  relation: Relation,
  query: Query,
  patch: Record<string, unknown>,
  representation: boolean,
): Built<Statement> {
  const keys = Object.keys(patch);
  if (keys.length === 0) return { ok: false, error: restError(400, "PGRST100", "Empty update payload") };
  const error = checkPayloadColumns(relation, keys);
  if (error) return { ok: false, error };
  const values: unknown[] = [JSON.stringify(patch)];
  const cols = keys.map(quoteIdent).join(", ");
  const where = whereClause(relation, query.filters, values);
  if (!where.ok) return where;
  const update = `update ${target(relation)} set (${cols}) = (select ${cols} from json_populate_record(null::${target(relation)}, $1::json))${where.value}`;
  return finishWrite(relation, query, update, values, representation);
}

export function buildDelete(relation: Relation, query: Query, representation: boolean): Built<Statement> {
  const values: unknown[] = [];
  const where = whereClause(relation, query.filters, values);
  if (!where.ok) return where;
  return finishWrite(
    relation,
    query,
    `delete from ${target(relation)}${where.value}`,
    values,
    representation,
  );
}

function finishWrite(
  relation: Relation,
  query: Query,
  statement: string,
  values: unknown[],
  representation: boolean,
): Built<Statement> {
  if (!representation) {
    return {
      ok: true,
      value: {
        text: `with _w as (${statement} returning 1) select null::text as body, count(*) as n from _w`,
        values,
      },
    };
  }
  const list = selectList(relation, query.select);
  if (!list.ok) return list;
  return {
    ok: true,
    value: {
      text: `with _w as (${statement} returning *) select coalesce(json_agg(_t), '[]')::text as body, count(_t) as n from (select ${list.value} from _w) _t`,
      values,
    },
  };
}

/** Picks the overload whose argument names cover the given keys and whose required ones are given. */
export function chooseFunction(candidates: FunctionInfo[], keys: string[]): FunctionInfo | undefined {
  return candidates.find((fn) => {
    const names = fn.args.map((a) => a.name);
    if (!keys.every((k) => names.includes(k))) return false;
    const required = names.slice(0, names.length - fn.defaults);
    return required.every((n) => keys.includes(n));
  });
}

/**
 * Calls a function with named arguments taken from the JSON body by json_to_record. The call
 * always sits in FROM: there it runs for its one row, whereas a call in a select list whose
 * value nobody reads may be dropped by the planner (a stable void function, with its checks).
 */
export function buildCall(fn: FunctionInfo, args: Record<string, unknown>): Statement {
  const given = fn.args.filter((a) => Object.hasOwn(args, a.name));
  const call =
    `public.${quoteIdent(fn.name)}(` +
    given.map((a) => `${quoteIdent(a.name)} := _a.${quoteIdent(a.name)}`).join(", ") +
    ")";
  const alias = fn.returnsSet || fn.returns === "composite" ? "_r" : "_r(v)";
  const from = given.length
    ? ` from json_to_record($1::json) as _a(${given.map((a) => `${quoteIdent(a.name)} ${a.type}`).join(", ")}), lateral ${call} ${alias}`
    : ` from ${call} ${alias}`;
  const values = given.length ? [JSON.stringify(args)] : [];
  let select: string;
  if (fn.returnsSet) select = "coalesce(json_agg(_r), '[]')::text as body, count(*) as n";
  else if (fn.returns === "composite") select = "to_json(_r)::text as body, 1 as n";
  else if (fn.returns === "void") select = "null::text as body, 0 as n";
  else select = "to_json(_r.v)::text as body, 1 as n";
  return { text: `select ${select}${from}`, values };
}
