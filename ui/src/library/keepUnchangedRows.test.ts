import { describe, expect, it } from "vitest";
import { keepUnchangedRows } from "./keepUnchangedRows";

describe("keepUnchangedRows", () => {
  const a = { id: "a", title: "A", progress: 1 };
  const b = { id: "b", title: "B", progress: 2 };

  it("keeps the old objects of equal rows and takes changed and new ones", () => {
    const changed = { id: "b", title: "B", progress: 3 };
    const added = { id: "c", title: "C", progress: 0 };
    const next = keepUnchangedRows([a, b], [added, { ...a }, changed]);
    expect(next[0]).toBe(added);
    expect(next[1]).toBe(a);
    expect(next[2]).toBe(changed);
  });

  it("hands back the old list itself when nothing changed, and a new one when a row left", () => {
    const previous = [a, b];
    expect(keepUnchangedRows(previous, [{ ...a }, { ...b }])).toBe(previous);
    const shorter = keepUnchangedRows(previous, [{ ...a }]);
    expect(shorter).toEqual([a]);
    expect(shorter).not.toBe(previous);
  });

  it("treats a row with an extra column as changed", () => {
    const widened: { id: string }[] = [{ ...a, extra: null } as { id: string }];
    expect(keepUnchangedRows<{ id: string }>([a], widened)[0]).not.toBe(a);
  });
});
