// The editor's state and actions: loading (a draft in AppState wins over the stored chart),
// applying edits, undo, saving against the stored version, and reload.
import { useCallback, useEffect, useRef, useState } from "react";
import { useAppState } from "../app/appState";
import { askConfirm } from "../ui/confirmQuestion";
import { errorText } from "../app/errorText";
import type { BackendClient } from "../lib/backendClient";
import type { Chart } from "../charts/chartTypes";
import { validateChart } from "../charts/validateChart";
import {
  applyEdit,
  canUndo,
  continueEdit,
  startEditing,
  undoEdit,
  type EditState,
} from "../charts/editor/operations/editHistory";
import { loadChartForEditing, type EditorSongRow } from "./loadChartForEditing";
import { loadWaveform, type WaveformDocument } from "./loadWaveform";
import type { Edit } from "./screenEdits";

export const draftRestored = "Ungespeicherter Entwurf wiederhergestellt.";
export const unsavedNotice = "Ungespeicherte Änderungen";
export const undoneNotice = "Änderung rückgängig gemacht.";
export const savedNotice = "Chart gespeichert. Neue Sessions verwenden diese Version.";
export const reloadQuestion = "Ungespeicherte Änderungen verwerfen und neu laden?";
// Typing in one field is one history entry until the field is left or the typing pauses this long.
export const typingPauseMs = 1000;

/** A notice of its own for an edit, or one made from the edited chart. */
export type EditNotice = string | ((chart: Chart) => string);

interface Working {
  song: EditorSongRow;
  edits: EditState;
  version: number;
  savedText: string;
}

export interface ChartEditor {
  chart: Chart | null;
  song: EditorSongRow | null;
  version: number;
  loadFailed: boolean;
  selectedId: string;
  partsCount: number;
  waveform: WaveformDocument | null;
  waveformMessage: string;
  error: string;
  notice: string;
  saving: boolean;
  canUndo: boolean;
  // Increases when the selected line is to be brought into view.
  reveal: number;
  select(id: string): void;
  setPartsCount(n: number): void;
  // Applies an edit; true when it was taken. `typing` names the text field an edit comes from
  // (see typingPauseMs); `notice` replaces the unsaved notice.
  apply(edit: Edit, selectId?: string, typing?: string, notice?: EditNotice): boolean;
  endTyping(): void;
  undo(): void;
  save(): void;
  reload(): void;
}

function selectionIn(chart: Chart, wanted: string): string {
  return chart.lines.some((line) => line.id === wanted) ? wanted : (chart.lines[0]?.id ?? "");
}

const partsCountOf = (chart: Chart) => Math.max(2, chart.parts.length);

export function useChartEditor(client: BackendClient, userId: string, songId: string): ChartEditor {
  const [working, setWorking] = useState<Working | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [selectedId, setSelectedId] = useState("");
  const [partsCount, setPartsCount] = useState(2);
  const [waveform, setWaveform] = useState<WaveformDocument | null>(null);
  const [waveformMessage, setWaveformMessage] = useState("");
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");
  const [saving, setSaving] = useState(false);
  const [reloads, setReloads] = useState(0);
  const [reveal, setReveal] = useState(0);
  const typing = useRef<{ field: string; at: number } | null>(null);
  // A save that answers after the screen closed must not touch the draft of whatever is open now.
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  // Mirrors for actions that run from outside React's render (the waveform's callbacks).
  const workingRef = useRef(working);
  workingRef.current = working;
  const selectedRef = useRef(selectedId);
  selectedRef.current = selectedId;
  const savingRef = useRef(false);

  useEffect(() => {
    let current = true;
    setWorking(null);
    setWaveform(null);
    setWaveformMessage("");
    setError("");
    setLoadFailed(false);
    void (async () => {
      try {
        const loaded = await loadChartForEditing(client, songId);
        if (!current) return;
        const { editorDraft, setEditorDirty } = useAppState.getState();
        const draft = editorDraft?.userId === userId && editorDraft.songId === songId ? editorDraft : null;
        const chart = draft ? (draft.chart as Chart) : loaded.chart;
        setWorking({
          song: loaded.song,
          edits: startEditing(chart),
          version: draft ? draft.version : loaded.version,
          savedText: JSON.stringify(loaded.chart),
        });
        setSelectedId(chart.lines[0]?.id ?? "");
        setPartsCount(partsCountOf(chart));
        setEditorDirty(draft !== null);
        if (draft) setNotice(draftRestored);
        try {
          const document = await loadWaveform(client, loaded.song);
          if (current) setWaveform(document);
        } catch (failure) {
          if (current) setWaveformMessage(errorText(failure));
        }
      } catch (failure) {
        if (!current) return;
        setError(errorText(failure));
        setLoadFailed(true);
      }
    })();
    return () => {
      current = false;
    };
  }, [client, userId, songId, reloads]);

  const apply = useCallback(
    (edit: Edit, selectId?: string, field?: string, notice?: EditNotice) => {
      const now = workingRef.current;
      if (!now || savingRef.current) return false;
      const at = Date.now();
      const last = typing.current;
      const typingOn = field !== undefined && last?.field === field && at - last.at < typingPauseMs;
      let edits: EditState;
      try {
        edits = typingOn ? continueEdit(now.edits, edit) : applyEdit(now.edits, edit);
      } catch (failure) {
        setError(errorText(failure));
        return false;
      }
      typing.current = field === undefined ? null : { field, at };
      if (field === undefined) setReveal((n) => n + 1);
      const next = { ...now, edits };
      workingRef.current = next;
      setWorking(next);
      const selection = selectId ?? selectionIn(edits.chart, selectedRef.current);
      selectedRef.current = selection;
      setSelectedId(selection);
      const app = useAppState.getState();
      app.setEditorDraft({ userId, songId, version: now.version, chart: edits.chart });
      app.setEditorDirty(true);
      setError("");
      setNotice(typeof notice === "function" ? notice(edits.chart) : (notice ?? unsavedNotice));
      return true;
    },
    [userId, songId],
  );

  const endTyping = useCallback(() => {
    typing.current = null;
  }, []);

  const undo = useCallback(() => {
    const now = workingRef.current;
    if (!now || savingRef.current || !canUndo(now.edits)) return;
    typing.current = null;
    const edits = undoEdit(now.edits);
    const next = { ...now, edits };
    workingRef.current = next;
    setWorking(next);
    setPartsCount(partsCountOf(edits.chart));
    setSelectedId(selectionIn(edits.chart, selectedRef.current));
    setReveal((n) => n + 1);
    const unsaved = JSON.stringify(edits.chart) !== now.savedText;
    const app = useAppState.getState();
    app.setEditorDraft(unsaved ? { userId, songId, version: now.version, chart: edits.chart } : null);
    app.setEditorDirty(unsaved);
    setError("");
    setNotice(undoneNotice);
  }, [userId, songId]);

  const save = useCallback(() => {
    const now = workingRef.current;
    if (!now || savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    setError("");
    void (async () => {
      try {
        const sent = validateChart(now.edits.chart);
        const answer = await client.rpc("save_chart", {
          p_song: songId,
          p_version: now.version,
          p_chart: sent,
        });
        if (answer.error) throw answer.error;
        if (!alive.current) return;
        const saved = { ...now, version: answer.data as number, savedText: JSON.stringify(sent) };
        workingRef.current = saved;
        setWorking(saved);
        const app = useAppState.getState();
        app.setEditorDraft(null);
        app.setEditorDirty(false);
        setNotice(savedNotice);
      } catch (failure) {
        setError(errorText(failure));
      } finally {
        savingRef.current = false;
        setSaving(false);
      }
    })();
  }, [client, songId]);

  const reload = useCallback(async () => {
    if (savingRef.current) return;
    if (useAppState.getState().editorDirty && !(await askConfirm(reloadQuestion))) return;
    const app = useAppState.getState();
    app.setEditorDraft(null);
    app.setEditorDirty(false);
    setNotice("");
    setReloads((n) => n + 1);
  }, []);

  return {
    chart: working?.edits.chart ?? null,
    song: working?.song ?? null,
    version: working?.version ?? 0,
    loadFailed,
    selectedId,
    partsCount,
    waveform,
    waveformMessage,
    error,
    notice,
    saving,
    canUndo: working ? canUndo(working.edits) : false,
    reveal,
    select: setSelectedId,
    setPartsCount,
    apply,
    endTyping,
    undo,
    save,
    reload,
  };
}
