// Pure parsers and checks that stand between request text and SQL or the file system.
import { describe, expect, it } from "vitest";
import { parseQuery } from "../src/rest/query.js";
import { chooseFunction } from "../src/rest/sql.js";
import { parseRowFilter, rowMatches } from "../src/realtime/filter.js";
import { validObjectName } from "../src/storage/names.js";
import { parseRange } from "../src/storage/serve.js";
import { RateLimiter } from "../src/auth/rateLimit.js";
import { jsonDepth, parseJson } from "../src/http/json.js";

describe("query strings", () => {
  it("reads what postgrest-js sends for the app’s reads", () => {
    const q = parseQuery(
      new URLSearchParams(
        "select=id%2Ctitle&group_id=eq.g1&status=eq.ready&order=created_at.desc.nullslast,id&limit=50",
      ),
    );
    expect(q).toEqual({
      ok: true,
      value: {
        select: ["id", "title"],
        filters: [
          { column: "group_id", op: "eq", value: "g1" },
          { column: "status", op: "eq", value: "ready" },
        ],
        order: [
          { column: "created_at", descending: true, nulls: "last" },
          { column: "id", descending: false },
        ],
        limit: 50,
        offset: undefined,
        columns: undefined,
      },
    });
  });

  it("keeps dots and quotes inside values as data", () => {
    const q = parseQuery(new URLSearchParams({ name: "eq.a.b'c", id: 'in.("x,y",z)', flag: "is.NULL" }));
    expect(q.ok && q.value.filters).toEqual([
      { column: "name", op: "eq", value: "a.b'c" },
      { column: "id", op: "in", value: ["x,y", "z"] },
      { column: "flag", op: "is", value: "null" },
    ]);
  });

  it.each([
    "select=a b",
    "select=a-b",
    "order=a;b",
    "a%22b=eq.1",
    "x=eq",
    "x=is.maybe",
    "limit=1e3",
    "on_conflict=id",
  ])("refuses %s", (text) => {
    expect(parseQuery(new URLSearchParams(text)).ok).toBe(false);
  });
});

describe("procedure overloads", () => {
  const fn = (name: string, args: string[], defaults = 0) => ({
    name,
    args: args.map((a) => ({ name: a, type: "text" })),
    defaults,
    returnsSet: false,
    returns: "scalar" as const,
    volatile: true,
  });
  it("needs every argument without a default and accepts no unknown one", () => {
    const candidates = [fn("claim_job", ["p_worker", "p_kinds"], 1)];
    expect(chooseFunction(candidates, ["p_worker"])).toBe(candidates[0]);
    expect(chooseFunction(candidates, ["p_worker", "p_kinds"])).toBe(candidates[0]);
    expect(chooseFunction(candidates, ["p_kinds"])).toBeUndefined();
    expect(chooseFunction(candidates, ["p_worker", "p_other"])).toBeUndefined();
  });
});

describe("realtime filters", () => {
  it.each([
    ["group_id=eq.g1", { group_id: "g1" }, true],
    ["group_id=eq.g1", { group_id: "g2" }, false],
    ["group_id=eq.g1", null, false],
    ["progress=gt.9", { progress: 10 }, true],
    ["progress=lt.9", { progress: 10 }, false],
    ["status=in.(queued,running)", { status: "running" }, true],
    ["status=neq.done", { status: "done" }, false],
    ["selected=eq.true", { selected: true }, true],
  ] as const)("%s on %j → %s", (text, row, expected) => {
    const f = parseRowFilter(text);
    expect(f).toBeDefined();
    expect(rowMatches(f!, row)).toBe(expected);
  });

  it.each(["group_id", "group id=eq.1", "a=like.x", "=eq.1"])("refuses %s", (text) => {
    expect(parseRowFilter(text)).toBeUndefined();
  });
});

describe("object names", () => {
  it.each([
    ["g1/s1/original.mp3", true],
    ["a b/c.wav", true],
    ["/g1/a.mp3", false],
    ["g1/../a.mp3", false],
    ["..", false],
    ["g1//a.mp3", false],
    ["g1/a\u0000.mp3", false],
    ["g1/a\n.mp3", false],
    ["g1\\a.mp3", false],
    ["", false],
  ])("%j → %s", (name, ok) => {
    expect(validObjectName(name)).toBe(ok);
  });
});

describe("byte ranges", () => {
  it.each([
    ["bytes=0-99", 1000, { start: 0, end: 99 }],
    ["bytes=900-", 1000, { start: 900, end: 999 }],
    ["bytes=-100", 1000, { start: 900, end: 999 }],
    ["bytes=990-2000", 1000, { start: 990, end: 999 }],
    ["bytes=1000-", 1000, "unsatisfiable"],
    ["bytes=5-2", 1000, "unsatisfiable"],
    ["items=0-1", 1000, undefined],
    [undefined, 1000, undefined],
  ] as const)("%s of %i", (text, size, expected) => {
    expect(parseRange(text, size)).toEqual(expected);
  });
});

describe("rate limit", () => {
  it("counts per account and per address within the window only", () => {
    let now = 0;
    const limiter = new RateLimiter(
      { windowMs: 1000, perAccount: 2, perAccountAnyAddress: 10, perAddress: 3 },
      () => now,
    );
    expect([limiter.allow("a", "x@e"), limiter.allow("a", "x@e"), limiter.allow("a", "x@e")]).toEqual([
      true,
      true,
      false,
    ]);
    expect(limiter.allow("a", "y@e")).toBe(true);
    expect(limiter.allow("a", "z@e")).toBe(false);
    expect(limiter.allow("b", "x@e")).toBe(true);
    now = 1001;
    expect(limiter.allow("a", "x@e")).toBe(true);
  });
});

describe("JSON nesting", () => {
  it.each([
    ["1", 0],
    ['{"a":[1,{"b":[]}]}', 4],
    ['["[[[", "{{", "\\"]"]', 1],
    ['{"a\\\"[":"]]"}', 1],
    ["[[]][[[]]]", 3],
  ])("measures %s as %i deep", (text, depth) => {
    expect(jsonDepth(text)).toBe(depth);
  });

  it("parses up to the limit and refuses one level more", () => {
    expect(parseJson("[".repeat(3) + "]".repeat(3), 3)).toEqual({ ok: true, value: [[[]]] });
    expect(parseJson("[".repeat(4) + "]".repeat(4), 3)).toMatchObject({ ok: false });
    expect(parseJson("[1,", 3)).toMatchObject({ ok: false });
  });
});
