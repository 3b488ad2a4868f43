// Row filters of postgres_changes subscriptions, e.g. `group_id=eq.<id>`.

export type RowFilter = {
  column: string;
  op: "eq" | "neq" | "lt" | "lte" | "gt" | "gte" | "in";
  values: string[];
};

const identifier = /^[A-Za-z_][A-Za-z0-9_]*$/;

export function parseRowFilter(text: string): RowFilter | undefined {
  const m = /^([^=]+)=(eq|neq|lt|lte|gt|gte|in)\.(.*)$/s.exec(text);
  if (!m || !m[1] || !m[2] || m[3] === undefined) return undefined;
  const column = m[1];
  if (!identifier.test(column)) return undefined;
  const op = m[2] as RowFilter["op"];
  if (op === "in") {
    const inner = /^\((.*)\)$/s.exec(m[3]);
    if (!inner || inner[1] === undefined) return undefined;
    return { column, op, values: inner[1].split(",").map((v) => v.trim().replace(/^"(.*)"$/, "$1")) };
  }
  return { column, op, values: [m[3]] };
}

function asText(value: unknown): string | undefined {
  if (value === null || value === undefined) return undefined;
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return JSON.stringify(value);
}

export function rowMatches(filter: RowFilter, row: Record<string, unknown> | null): boolean {
  if (!row) return false;
  const actual = asText(row[filter.column]);
  if (actual === undefined) return false;
  const expected = filter.values[0] ?? "";
  switch (filter.op) {
    case "eq":
      return actual === expected;
    case "neq":
      return actual !== expected;
    case "in":
      return filter.values.includes(actual);
    default: {
      const a = Number(actual);
      const b = Number(expected);
      const numeric =
        Number.isFinite(a) && Number.isFinite(b) && actual.trim() !== "" && expected.trim() !== "";
      const cmp = numeric ? a - b : actual < expected ? -1 : actual > expected ? 1 : 0;
      if (filter.op === "lt") return cmp < 0;
      if (filter.op === "lte") return cmp <= 0;
      if (filter.op === "gt") return cmp > 0;
      return cmp >= 0;
    }
  }
}
