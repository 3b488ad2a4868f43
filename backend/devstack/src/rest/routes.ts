// /rest/v1: table reads and writes and /rpc calls, each in one transaction under the caller's role.
import type { IncomingMessage, ServerResponse } from "node:http";
import type { Context } from "../context.js";
import type { Claims } from "../jwt.js";
import { header, readJson, sendEmpty, sendJson, sendJsonText } from "../http/respond.js";
import { callerFromRequest, hasValidKey } from "../http/caller.js";
import { fromDatabaseError, restError, sendRestError, type RestError } from "./errors.js";
import { parseQuery, type Query } from "./query.js";
import {
  buildCall,
  buildDelete,
  buildInsert,
  buildRead,
  buildUpdate,
  chooseFunction,
  type Statement,
} from "./sql.js";

const bodyLimit = 20 * 1024 * 1024;
const objectMime = "application/vnd.pgrst.object+json";

type Outcome = { body: string | null; count: number };

function wantsObject(req: IncomingMessage): boolean {
  return (header(req, "accept") ?? "").includes(objectMime);
}

function preferences(req: IncomingMessage): Set<string> {
  const text = header(req, "prefer") ?? "";
  return new Set(
    text
      .split(",")
      .map((s) => s.trim())
      .filter(Boolean),
  );
}

/** GET and HEAD never write, as with PostgREST: their transaction is read-only. */
function readsOnly(method: string): boolean {
  return method === "GET" || method === "HEAD";
}

async function run(
  ctx: Context,
  claims: Claims,
  statement: Statement,
  options: { expectOne: boolean; readOnly: boolean },
): Promise<Outcome | RestError> {
  try {
    return await ctx.db.asClaims(
      claims,
      async (tx) => {
        const { rows } = await tx.query<{ body: string | null; n: string | number }>(statement);
        const row = rows[0];
        const outcome = { body: row?.body ?? null, count: Number(row?.n ?? 0) };
        // A single-object request that does not match exactly one row changes nothing.
        if (options.expectOne && outcome.count !== 1) throw new SingleRowError(outcome.count);
        return outcome;
      },
      { readOnly: options.readOnly },
    );
  } catch (err) {
    if (err instanceof SingleRowError) {
      return restError(
        406,
        "PGRST116",
        "Cannot coerce the result to a single JSON object",
        `The result contains ${err.count} rows`,
      );
    }
    return fromDatabaseError(err, claims.role !== "anon");
  }
}

class SingleRowError extends Error {
  constructor(readonly count: number) {
    super("single row expected");
  }
}

function isRestError(value: Outcome | RestError): value is RestError {
  return "status" in value;
}

function firstElement(arrayJson: string): string {
  const parsed = JSON.parse(arrayJson) as unknown[];
  return JSON.stringify(parsed[0] ?? null);
}

function reply(
  req: IncomingMessage,
  res: ServerResponse,
  status: number,
  outcome: Outcome,
  asArray: boolean,
): void {
  if (outcome.body === null) return sendEmpty(res, status === 200 ? 204 : status);
  const body = wantsObject(req) && asArray ? firstElement(outcome.body) : outcome.body;
  const range = asArray ? (outcome.count > 0 ? `0-${outcome.count - 1}/*` : "*/*") : undefined;
  if (req.method === "HEAD") return sendEmpty(res, status, range ? { "Content-Range": range } : {});
  sendJsonText(res, status, body, range ? { "Content-Range": range } : {});
}

async function tableRequest(
  ctx: Context,
  req: IncomingMessage,
  res: ServerResponse,
  claims: Claims,
  name: string,
  query: Query,
) {
  const relation = await ctx.catalogue.relation(name);
  if (!relation) {
    return sendRestError(res, restError(404, "42P01", `relation "public.${name}" does not exist`));
  }
  const method = req.method ?? "GET";
  const representation = preferences(req).has("return=representation");
  const single = wantsObject(req);
  let built;
  let status = 200;
  if (method === "GET" || method === "HEAD") {
    built = buildRead(relation, query);
  } else if (method === "POST" || method === "PATCH") {
    const body = await readJson(req, bodyLimit);
    if (!body.ok)
      return sendRestError(res, restError(400, "PGRST102", "Empty or invalid json", body.message));
    const value = body.value;
    if (method === "POST") {
      const rows = Array.isArray(value) ? value : [value];
      if (!rows.every((r) => typeof r === "object" && r !== null && !Array.isArray(r))) {
        return sendRestError(res, restError(400, "PGRST102", "All object keys must match"));
      }
      built = buildInsert(relation, query, rows as Record<string, unknown>[], representation);
      status = 201;
    } else {
      if (typeof value !== "object" || value === null || Array.isArray(value)) {
        return sendRestError(res, restError(400, "PGRST102", "Empty or invalid json"));
      }
      built = buildUpdate(relation, query, value as Record<string, unknown>, representation);
    }
  } else if (method === "DELETE") {
    built = buildDelete(relation, query, representation);
  } else {
    return sendRestError(res, restError(405, "PGRST117", `Unsupported HTTP method: ${method}`));
  }
  if (!built.ok) return sendRestError(res, built.error);
  const outcome = await run(ctx, claims, built.value, {
    expectOne: single && (representation || readsOnly(method)),
    readOnly: readsOnly(method),
  });
  if (isRestError(outcome)) return sendRestError(res, outcome);
  if (!representation && method !== "GET" && method !== "HEAD")
    return sendEmpty(res, status === 201 ? 201 : 204);
  reply(req, res, status, outcome, true);
}

async function rpcRequest(
  ctx: Context,
  req: IncomingMessage,
  res: ServerResponse,
  claims: Claims,
  name: string,
  url: URL,
) {
  let args: Record<string, unknown>;
  const method = req.method ?? "POST";
  if (method === "POST") {
    const body = await readJson(req, bodyLimit);
    if (!body.ok)
      return sendRestError(res, restError(400, "PGRST102", "Empty or invalid json", body.message));
    const value = body.value ?? {};
    if (typeof value !== "object" || value === null || Array.isArray(value)) {
      return sendRestError(res, restError(400, "PGRST102", "Empty or invalid json"));
    }
    args = value as Record<string, unknown>;
  } else if (method === "GET" || method === "HEAD") {
    args = Object.fromEntries(url.searchParams);
  } else {
    return sendRestError(res, restError(405, "PGRST101", "Only GET, HEAD and POST are allowed for rpc"));
  }
  const keys = Object.keys(args);
  const fn = chooseFunction((await ctx.catalogue.functions(name)) ?? [], keys);
  if (!fn) {
    return sendRestError(
      res,
      restError(
        404,
        "PGRST202",
        `Could not find the function public.${name}(${[...keys].sort().join(", ")}) in the schema cache`,
      ),
    );
  }
  if (fn.volatile && readsOnly(method)) {
    return sendRestError(
      res,
      restError(
        405,
        "PGRST101",
        `The function public.${name} may change data and can only be called with POST`,
      ),
    );
  }
  const outcome = await run(ctx, claims, buildCall(fn, args), {
    expectOne: wantsObject(req) && fn.returnsSet,
    // A function that declares it only reads runs read-only whatever the method.
    readOnly: readsOnly(method) || !fn.volatile,
  });
  if (isRestError(outcome)) return sendRestError(res, outcome);
  if (fn.returns === "void") return sendEmpty(res, 204);
  reply(req, res, 200, outcome, fn.returnsSet);
}

export async function handleRest(
  ctx: Context,
  req: IncomingMessage,
  res: ServerResponse,
  path: string,
  url: URL,
): Promise<void> {
  if (!hasValidKey(ctx, req)) return sendJson(res, 401, { message: "Invalid API key" });
  const caller = await callerFromRequest(ctx, req);
  if (!caller.ok) {
    const code = caller.reason === "expired" ? "PGRST303" : "PGRST301";
    return sendRestError(res, restError(401, code, caller.message));
  }
  const profile = header(req, "accept-profile") ?? header(req, "content-profile");
  if (profile && profile !== "public") {
    return sendRestError(res, restError(406, "PGRST106", "The schema must be one of the following: public"));
  }
  let segments: string[];
  try {
    segments = path.split("/").filter(Boolean).map(decodeURIComponent);
  } catch {
    return sendRestError(res, restError(400, "PGRST125", "Invalid path specified in request URL"));
  }
  if (segments.length === 2 && segments[0] === "rpc" && segments[1]) {
    return rpcRequest(ctx, req, res, caller.claims, segments[1], url);
  }
  if (segments.length !== 1 || !segments[0]) {
    return sendRestError(res, restError(404, "PGRST125", `Invalid path specified in request URL`));
  }
  const query = parseQuery(url.searchParams);
  if (!query.ok) return sendRestError(res, query.error);
  return tableRequest(ctx, req, res, caller.claims, segments[0], query.value);
}
