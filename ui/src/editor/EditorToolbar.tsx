// The editor's toolbar: back to the setlist, the version, undo, reload and save.
import { useAppState } from "../app/appState";

export interface EditorToolbarProps {
  version: number;
  hasChart: boolean;
  canUndo: boolean;
  saving: boolean;
  onUndo(): void;
  onReload(): void;
  onSave(): void;
}

export function EditorToolbar({
  version,
  hasChart,
  canUndo,
  saving,
  onUndo,
  onReload,
  onSave,
}: EditorToolbarProps) {
  return (
    <div className="editor-toolbar" role="toolbar" aria-label="Chart-Werkzeuge">
      <button
        type="button"
        className="button secondary"
        onClick={() => useAppState.getState().setPage("library")}
      >
        Zur Setlist
      </button>
      <span className="pill">Version {version}</span>
      <span className="editor-toolbar-gap" />
      <button type="button" className="button secondary" disabled={!canUndo || saving} onClick={onUndo}>
        Rückgängig
      </button>
      <button type="button" className="button secondary" disabled={saving} onClick={onReload}>
        Neu laden
      </button>
      <button type="button" className="button primary" disabled={!hasChart || saving} onClick={onSave}>
        {saving ? "Speichert …" : "Chart speichern"}
      </button>
    </div>
  );
}
