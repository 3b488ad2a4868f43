// A reload returns fresh objects for every row; unchanged rows keep their old object so that
// only the rows that changed are drawn again.

function sameRow(a: object, b: object): boolean {
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) =>
    Object.is((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]),
  );
}

export function keepUnchangedRows<T extends { id: string }>(previous: readonly T[], next: T[]): T[] {
  if (previous.length === 0) return next;
  const old = new Map(previous.map((row) => [row.id, row]));
  const merged = next.map((row) => {
    const before = old.get(row.id);
    return before && sameRow(before, row) ? before : row;
  });
  const unchanged = merged.length === previous.length && merged.every((row, i) => row === previous[i]);
  return unchanged ? (previous as T[]) : merged;
}
