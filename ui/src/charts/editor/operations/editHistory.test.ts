// @vitest-environment node
import { describe, expect, it } from "vitest";
import { chart, line } from "../../chartFixture.ts";
import type { Chart } from "../../chartTypes.ts";
import { applyEdit, canUndo, startEditing, undoEdit } from "./editHistory.ts";

const retitled = (title: string) => (c: Chart) => ({ ...c, song: { ...c.song, title } });
const loaded = chart([line("a", 0, 1000)]);

describe("edit history", () => {
  it("keeps 20 charts: after 21 edits, undo goes back to the chart after the first edit", () => {
    let state = startEditing(loaded);
    for (let i = 1; i <= 21; i++) state = applyEdit(state, retitled(`Titel ${i}`));
    expect(state.history).toHaveLength(20);
    let undos = 0;
    while (canUndo(state)) {
      state = undoEdit(state);
      undos++;
    }
    expect(undos).toBe(20);
    expect(state.chart.song.title).toBe("Titel 1");
    expect(undoEdit(state)).toBe(state);
  });

  it("undoes step by step, newest first", () => {
    let state = startEditing(loaded);
    state = applyEdit(state, retitled("A"));
    state = applyEdit(state, retitled("B"));
    state = undoEdit(state);
    expect([state.chart.song.title, state.history.length]).toEqual(["A", 1]);
    state = undoEdit(state);
    expect([state.chart, state.history.length]).toEqual([loaded, 0]);
  });

  it("records an edit that changes nothing", () => {
    const state = applyEdit(startEditing(loaded), (c) => c);
    expect(state.history).toEqual([loaded]);
  });

  it("leaves chart and history as they were when an edit fails", () => {
    const before = applyEdit(startEditing(loaded), retitled("A"));
    expect(() => applyEdit(before, retitled("x".repeat(201)))).toThrow(
      /^Ungültiges Chart: data\/song\/title/,
    );
    expect(() =>
      applyEdit(before, () => {
        throw new Error("Zeile fehlt.");
      }),
    ).toThrow("Zeile fehlt.");
    expect(before.chart.song.title).toBe("A");
    expect(before.history).toEqual([loaded]);
  });
});
