// The working chart with the charts before its last edits, newest last, for undo (no redo).
import type { Chart } from "../../chartTypes.ts";
import { validateChart } from "../../validateChart.ts";

export const historyLimit = 20;

export interface EditState {
  readonly chart: Chart;
  readonly history: readonly Chart[];
}

// Loading or reloading a chart starts with an empty history.
export function startEditing(chart: Chart): EditState {
  return { chart, history: [] };
}

// The edit's result becomes the working chart. A failing edit throws and leaves the state as it
// was; an edit that changes nothing is still recorded.
export function applyEdit(state: EditState, edit: (chart: Chart) => Chart): EditState {
  const chart = validateChart(edit(state.chart));
  return { chart, history: [...state.history, state.chart].slice(-historyLimit) };
}

export function canUndo(state: EditState): boolean {
  return state.history.length > 0;
}

// Back to the chart before the newest edit; with nothing to undo, the same state.
export function undoEdit(state: EditState): EditState {
  const previous = state.history.at(-1);
  return previous ? { chart: previous, history: state.history.slice(0, -1) } : state;
}

// Typing on in the same field: the edit's result replaces the working chart and the history
// keeps the chart from before the typing began.
export function continueEdit(state: EditState, edit: (chart: Chart) => Chart): EditState {
  return { chart: validateChart(edit(state.chart)), history: state.history };
}
