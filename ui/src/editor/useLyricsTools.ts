// Lyrics from outside the editor: pasted text, LRC and UltraStar files (chosen or dropped), the
// offset proposal after an import, moving everything, and the export files.
import { useCallback, useState } from "react";
import { errorText } from "../app/errorText";
import { importChartFile } from "../charts/lyrics/importChart";
import { writeLrc } from "../charts/lyrics/lrcWriter";
import { proposeOffset, type OffsetProposal } from "../charts/lyrics/offsetFinder";
import { pasteLyrics } from "../charts/lyrics/pasteLyrics";
import { shiftChart } from "../charts/lyrics/shiftChart";
import { loadHyphenate } from "../charts/lyrics/syllables";
import { writeUltraStar } from "../charts/lyrics/ultrastarWriter";
import { invoke, isDesktopApp } from "../lib/native";
import type { ChartEditor } from "./useChartEditor";

export type ExportFormat = "lrc" | "ultrastar";

export interface LyricsTools {
  proposal: OffsetProposal | null;
  paste(text: string): Promise<boolean>;
  importFile(file: File): Promise<void>;
  shift(ms: number): void;
  acceptProposal(): void;
  dismissProposal(): void;
  exportFile(format: ExportFormat): void;
  // Where the desktop app saved the last export, or why it could not.
  exported: string;
}

const lines = (n: number) => (n === 1 ? "1 Zeile" : `${n} Zeilen`);

function download(name: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: "text/plain;charset=utf-8" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

export function useLyricsTools(editor: ChartEditor): LyricsTools {
  const { apply, chart } = editor;
  const [proposal, setProposal] = useState<OffsetProposal | null>(null);

  const paste = useCallback(
    async (text: string) => {
      const hyphenate = await loadHyphenate(text);
      let summary = "";
      const taken = apply(
        (current) => {
          const result = pasteLyrics(current, text, hyphenate);
          summary = result.summary;
          return result.chart;
        },
        undefined,
        undefined,
        () => summary,
      );
      if (taken) setProposal(null);
      return taken;
    },
    [apply],
  );

  const importFile = useCallback(
    async (file: File) => {
      const bytes = new Uint8Array(await file.arrayBuffer());
      let found: OffsetProposal | null = null;
      const taken = apply(
        (current) => {
          const imported = importChartFile(file.name, bytes, current);
          // The chart before the import holds the detected lines the new ones should lie on.
          found = proposeOffset(imported, current);
          return imported;
        },
        undefined,
        undefined,
        (imported) => `„${file.name}“ importiert: ${lines(imported.lines.length)}.`,
      );
      if (taken) setProposal(found);
    },
    [apply],
  );

  const shift = useCallback(
    (ms: number) => {
      if (apply((current) => shiftChart(current, ms))) setProposal(null);
    },
    [apply],
  );

  const acceptProposal = useCallback(() => {
    if (proposal) shift(proposal.shiftMs);
  }, [proposal, shift]);

  const [exported, setExported] = useState("");
  const exportFile = useCallback(
    (format: ExportFormat) => {
      if (!chart) return;
      const text = format === "lrc" ? writeLrc(chart) : writeUltraStar(chart);
      const extension = format === "lrc" ? "lrc" : "txt";
      if (isDesktopApp()) {
        // The web view saves no downloads: the app writes the file into the downloads folder.
        invoke<string>("text_export", { text, extension, title: chart.song.title }).then(
          (path) => setExported(`Gespeichert: ${path}`),
          (failure: unknown) => setExported(errorText(failure)),
        );
        return;
      }
      const base = chart.song.title.trim().replace(/[\\/:*?"<>|]+/g, "_") || "Lied";
      download(`${base}.${extension}`, text);
    },
    [chart],
  );

  return {
    proposal,
    paste,
    importFile,
    shift,
    acceptProposal,
    dismissProposal: () => setProposal(null),
    exportFile,
    exported,
  };
}
