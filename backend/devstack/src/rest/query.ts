// Parses the PostgREST subset the app uses from a request URL: select lists, filters,
// order and limit. The result holds names and values only; SQL is built elsewhere.
import { restError, type RestError } from "./errors.js";

export type FilterOp = "eq" | "neq" | "gt" | "gte" | "lt" | "lte" | "is" | "in";

export type Filter =
  | { column: string; op: Exclude<FilterOp, "is" | "in">; value: string }
  | { column: string; op: "is"; value: "null" | "true" | "false" | "unknown" }
  | { column: string; op: "in"; value: string[] };

export type Order = { column: string; descending: boolean; nulls?: "first" | "last" };

export type Query = {
  /** Empty means all columns. */
  select: string[];
  filters: Filter[];
  order: Order[];
  limit?: number;
  offset?: number;
  columns?: string[];
};

const reserved = new Set(["select", "order", "limit", "offset", "columns", "on_conflict"]);
const identifier = /^[A-Za-z_][A-Za-z0-9_]*$/;
const comparisons = new Set(["eq", "neq", "gt", "gte", "lt", "lte"]);

type Parsed<T> = { ok: true; value: T } | { ok: false; error: RestError };
const ok = <T>(value: T): Parsed<T> => ({ ok: true, value });
const fail = (error: RestError): Parsed<never> => ({ ok: false, error });

function parseError(message: string, details: string | null = null): RestError {
  return restError(400, "PGRST100", message, details);
}

function parseSelect(text: string | null): Parsed<string[]> {
  if (text === null || text === "*") return ok([]);
  const names = text.split(",").map((s) => s.trim());
  for (const name of names) {
    if (name === "*" && names.length === 1) continue;
    if (!identifier.test(name)) {
      return fail(
        parseError('"failed to parse select parameter (' + text + ')"', `unsupported select item ${name}`),
      );
    }
  }
  return ok(names);
}

function parseOrder(text: string | null): Parsed<Order[]> {
  if (text === null || text === "") return ok([]);
  const orders: Order[] = [];
  for (const part of text.split(",")) {
    const [column, ...mods] = part.split(".");
    if (!column || !identifier.test(column)) return fail(parseError(`"failed to parse order (${text})"`));
    const order: Order = { column, descending: false };
    for (const mod of mods) {
      if (mod === "asc") order.descending = false;
      else if (mod === "desc") order.descending = true;
      else if (mod === "nullsfirst") order.nulls = "first";
      else if (mod === "nullslast") order.nulls = "last";
      else return fail(parseError(`"failed to parse order (${text})"`));
    }
    orders.push(order);
  }
  return ok(orders);
}

function parseCount(name: string, text: string | null): Parsed<number | undefined> {
  if (text === null) return ok(undefined);
  if (!/^\d{1,9}$/.test(text)) return fail(parseError(`"failed to parse ${name} (${text})"`));
  return ok(Number(text));
}

function parseInList(text: string): string[] | undefined {
  if (!text.startsWith("(") || !text.endsWith(")")) return undefined;
  const inner = text.slice(1, -1);
  if (inner === "") return [];
  const values: string[] = [];
  const re = /\s*(?:"((?:[^"\\]|\\.)*)"|([^,]*))\s*(?:,|$)/y;
  while (re.lastIndex < inner.length) {
    const m = re.exec(inner);
    if (!m) return undefined;
    values.push(m[1] !== undefined ? m[1].replace(/\\(.)/g, "$1") : (m[2] ?? "").trim());
  }
  return values;
}

function parseFilter(column: string, text: string): Parsed<Filter> {
  if (!identifier.test(column)) return fail(parseError(`"failed to parse filter (${column})"`));
  const dot = text.indexOf(".");
  const op = dot < 0 ? text : text.slice(0, dot);
  const value = dot < 0 ? "" : text.slice(dot + 1);
  if (dot < 0) return fail(parseError(`"failed to parse filter (${text})"`));
  if (comparisons.has(op)) return ok({ column, op: op as "eq", value });
  if (op === "is") {
    const v = value.toLowerCase();
    if (v === "null" || v === "true" || v === "false" || v === "unknown")
      return ok({ column, op: "is", value: v });
    return fail(parseError(`"failed to parse filter (${text})"`));
  }
  if (op === "in") {
    const list = parseInList(value);
    if (list) return ok({ column, op: "in", value: list });
  }
  return fail(parseError(`"failed to parse filter (${text})"`, "unsupported operator"));
}

export function parseQuery(params: URLSearchParams): Parsed<Query> {
  const select = parseSelect(params.get("select"));
  if (!select.ok) return select;
  const order = parseOrder(params.get("order"));
  if (!order.ok) return order;
  const limit = parseCount("limit", params.get("limit"));
  if (!limit.ok) return limit;
  const offset = parseCount("offset", params.get("offset"));
  if (!offset.ok) return offset;
  const filters: Filter[] = [];
  for (const [key, value] of params) {
    if (reserved.has(key)) continue;
    const filter = parseFilter(key, value);
    if (!filter.ok) return filter;
    filters.push(filter.value);
  }
  let columns: string[] | undefined;
  const columnsText = params.get("columns");
  if (columnsText !== null) {
    columns = columnsText.split(",").map((c) => c.trim().replace(/^"(.*)"$/, "$1"));
    if (columns.some((c) => !identifier.test(c)))
      return fail(parseError(`"failed to parse columns (${columnsText})"`));
  }
  if (params.has("on_conflict")) return fail(parseError('"on_conflict is not supported"'));
  return ok({
    select: select.value,
    filters,
    order: order.value,
    limit: limit.value,
    offset: offset.value,
    columns,
  });
}
