// The chart editor: toolbar, messages, waveform, distribution bar, line list and inspector.
import { useCallback, useMemo } from "react";
import { useAppState } from "../app/appState";
import type { BackendClient } from "../lib/backendClient";
import type { Song } from "../charts/chartTypes";
import { addLine } from "../charts/editor/operations/addLine";
import { autoAssignParts } from "../charts/editor/operations/autoAssignParts";
import { mergeWithNextLine } from "../charts/editor/operations/mergeWithNextLine";
import { newLineId } from "../charts/editor/operations/newLineId";
import { removeLine } from "../charts/editor/operations/removeLine";
import { splitLine } from "../charts/editor/operations/splitLine";
import { StatusLines } from "../ui/StatusLines";
import { DistributionBar } from "./DistributionBar";
import "./editor.css";
import { EditorToolbar } from "./EditorToolbar";
import { LineInspector, type LineActions } from "./LineInspector";
import { LineList } from "./LineList";
import { LyricsBar } from "./LyricsBar";
import { OffsetControls } from "./OffsetControls";
import { useLyricsTools } from "./useLyricsTools";
import { ListenBar } from "./ListenBar";
import { TapTimingPanel } from "./TapTimingPanel";
import { tappedWords, type Tap } from "./tapTiming";
import { useEditorListening } from "./useEditorListening";
import { replaceLine } from "../charts/editor/operations/replaceLine";
import type { Line } from "../charts/chartTypes";
import {
  changeLineText,
  changeSong,
  changeWordTime,
  retimeFromField,
  retimeFromRegion,
  toggleSinger,
  type SongField,
} from "./screenEdits";
import { useChartEditor } from "./useChartEditor";
import { useUnloadGuard } from "./useUnloadGuard";
import { WaveformView } from "./WaveformView";

export interface EditorScreenProps {
  client: BackendClient;
  userId: string;
  songId: string;
}

export function EditorScreen({ client, userId, songId }: EditorScreenProps) {
  const editor = useChartEditor(client, userId, songId);
  const dirty = useAppState((state) => state.editorDirty);
  useUnloadGuard(dirty);
  const lyrics = useLyricsTools(editor);
  const listening = useEditorListening(client, userId, songId, editor.chart?.song.durationMs ?? 1);
  const { chart, selectedId, apply, saving } = editor;
  const index = chart ? chart.lines.findIndex((line) => line.id === selectedId) : -1;
  const line = chart && index >= 0 ? chart.lines[index]! : null;

  const lineActions = useMemo<LineActions>(
    () => ({
      changeText: (text) => apply(changeLineText(selectedId, text), undefined, `text ${selectedId}`),
      endTyping: editor.endTyping,
      retime: (bound, value) => apply(retimeFromField(selectedId, bound, value)),
      toggleSinger: (part, sings) => apply(toggleSinger(selectedId, part, sings)),
      split: () => apply((c) => splitLine(c, selectedId)),
      mergeWithNext: () => apply((c) => mergeWithNextLine(c, selectedId)),
      remove: () => apply((c) => removeLine(c, selectedId)),
      changeWordTime: (i, bound, value) => apply(changeWordTime(selectedId, i, bound, value)),
    }),
    [apply, selectedId, editor.endTyping],
  );
  // Title, artist and key are typed; the tempo is committed as a whole.
  const changeSongField = useCallback(
    <F extends SongField>(field: F, value: Song[F]) =>
      apply(changeSong(field, value), undefined, field === "bpm" ? undefined : `song ${field}`),
    [apply],
  );
  const retimeByRegion = useCallback(
    (start: number, end: number) => apply(retimeFromRegion(selectedId, start, end)),
    [apply, selectedId],
  );
  const takeTaps = (tapped: Line, taps: Tap[]) =>
    apply(
      (c) => replaceLine(c, tapped.id, { ...tapped, words: tappedWords(tapped, taps) }),
      tapped.id,
      undefined,
      "Wortzeiten getippt.",
    );
  const addNewLine = () => {
    const id = newLineId();
    apply((c) => addLine(c, id), id);
  };

  return (
    <div
      className="editor"
      onDragOver={(event) => event.preventDefault()}
      onDrop={(event) => {
        const file = event.dataTransfer.files[0];
        if (!file) return;
        event.preventDefault();
        void lyrics.importFile(file);
      }}
    >
      <EditorToolbar
        version={editor.version}
        hasChart={chart !== null}
        canUndo={editor.canUndo}
        saving={saving}
        onUndo={editor.undo}
        onReload={editor.reload}
        onSave={editor.save}
      />
      <StatusLines error={editor.error} notice={editor.notice} />
      {!chart ? (
        <p role="status" className="notice">
          {editor.loadFailed ? "Chart konnte nicht geladen werden." : "Chart wird geladen …"}
        </p>
      ) : (
        <>
          <section className="card editor-wave" aria-labelledby="editor-song-title">
            <h2 id="editor-song-title">
              {chart.song.title} <span className="editor-artist">{chart.song.artist}</span>
            </h2>
            <p className="hint">Ziehe die Grenzen der ausgewählten Zeile oder ändere die Zeiten rechts.</p>
            {editor.waveform ? (
              <WaveformView
                waveform={editor.waveform}
                line={line}
                disabled={saving}
                onChange={retimeByRegion}
                playheadMs={listening.available ? listening.playheadMs : null}
              />
            ) : (
              <p className="notice" role="status">
                {editor.waveformMessage || "Wellenform wird geladen …"}
              </p>
            )}
            <ListenBar listening={listening} line={line} durationMs={chart.song.durationMs} />
            <TapTimingPanel listening={listening} line={line} saving={saving} onTaps={takeTaps} />
          </section>
          <DistributionBar
            partsCount={editor.partsCount}
            saving={saving}
            onPartsCount={editor.setPartsCount}
            onAutoAssign={() => apply((c) => autoAssignParts(c, editor.partsCount))}
            onAddLine={addNewLine}
          />
          <LyricsBar tools={lyrics} saving={saving} />
          <OffsetControls
            proposal={lyrics.proposal}
            saving={saving}
            onAccept={lyrics.acceptProposal}
            onDismiss={lyrics.dismissProposal}
            onShift={lyrics.shift}
          />
          <div className="editor-columns">
            <LineList
              lines={chart.lines}
              selectedId={selectedId}
              reveal={editor.reveal}
              onSelect={editor.select}
            />
            <LineInspector
              chart={chart}
              line={line}
              number={index + 1}
              isLast={index === chart.lines.length - 1}
              saving={saving}
              actions={lineActions}
              onSong={changeSongField}
              onSongTypingEnd={editor.endTyping}
            />
          </div>
        </>
      )}
    </div>
  );
}
