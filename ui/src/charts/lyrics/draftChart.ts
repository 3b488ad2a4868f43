// What a file reader hands over before the chart is built: lines with starts, words and singers;
// ends are optional. `chartFromDraft` turns it into a valid chart in every case, so an import is
// either whole or refused by the reader, never half done.
import type { Chart, Line, Word } from "../chartTypes.ts";
import { distributeWords } from "../editor/operations/distributeWords.ts";
import { splitWords } from "../editor/operations/words.ts";
import { lineTypeForSingers } from "../editor/operations/lineTypeForSingers.ts";
import { newLineId } from "../editor/operations/newLineId.ts";
import { validateChart } from "../validateChart.ts";
import { ChartImportError } from "./importError.ts";

export interface DraftWord {
  text: string;
  startMs: number;
  endMs: number | null;
}

export interface DraftLine {
  startMs: number;
  endMs: number | null;
  words: DraftWord[];
  /** The line as shown; when empty, the words joined by blanks. */
  text: string;
  singers: string[];
}

export interface DraftChart {
  title: string;
  artist: string;
  bpm: number | null;
  lines: DraftLine[];
}

export interface Phrase {
  startMs: number;
  endMs: number;
}

// A line without a known end gets this much time at most.
export const openLineMs = 8000;
export const maxLines = 10000;
export const maxWords = 500;

const partPattern = /^P[1-8]$/;

function clamp(value: number, low: number, high: number): number {
  if (Number.isNaN(value)) return low;
  return Math.min(high, Math.max(low, Math.round(value)));
}

// The end of the detected phrase the start lies in, if any.
function phraseEndAt(phrases: readonly Phrase[], startMs: number): number | null {
  for (const phrase of phrases) if (phrase.startMs <= startMs && startMs < phrase.endMs) return phrase.endMs;
  return null;
}

function lineEnd(draft: DraftLine, next: DraftLine | undefined, phrases: readonly Phrase[]): number {
  if (draft.endMs !== null) return draft.endMs;
  const lastWordEnd = draft.words.at(-1)?.endMs ?? null;
  if (lastWordEnd !== null) return lastWordEnd;
  const limit = phraseEndAt(phrases, draft.startMs) ?? draft.startMs + openLineMs;
  return Math.min(next ? next.startMs : limit, limit);
}

// Words clamped into the line, ordered by start, each at least 1 ms; a word without an end runs
// to the next word's start.
function fitWords(words: readonly DraftWord[], start: number, end: number): Word[] {
  const sorted = [...words].sort((a, b) => a.startMs - b.startMs).slice(0, maxWords);
  return sorted.map((word, i) => {
    const wordStart = clamp(word.startMs, start, end - 1);
    const nextStart = sorted[i + 1]?.startMs ?? end;
    const wanted = word.endMs ?? nextStart;
    return { text: word.text.slice(0, 200), startMs: wordStart, endMs: clamp(wanted, wordStart + 1, end) };
  });
}

// A line without word stamps gets its text spread evenly, as a text edit in the editor does.
function wordsFor(draft: DraftLine, text: string, start: number, end: number): Word[] {
  if (draft.words.length > 0)
    return end - start >= Math.min(draft.words.length, maxWords) ? fitWords(draft.words, start, end) : [];
  const pieces = splitWords(text).length;
  return pieces > 0 && pieces <= maxWords && end - start >= pieces ? distributeWords(text, start, end) : [];
}

function singersOf(draft: DraftLine, parts: readonly string[]): string[] {
  const singers = [...new Set(draft.singers.filter((s) => partPattern.test(s)))];
  return singers.length > 0 ? singers : [parts[0] ?? "P1"];
}

export function partsOf(lines: readonly DraftLine[], fallback: readonly string[]): string[] {
  const used = new Set(lines.flatMap((line) => line.singers).filter((s) => partPattern.test(s)));
  const parts = [...new Set([...fallback.filter((p) => partPattern.test(p)), ...used])].sort();
  return parts.length > 0 ? parts.slice(0, 8) : ["P1"];
}

export function buildLines(
  drafts: readonly DraftLine[],
  durationMs: number,
  parts: readonly string[],
  phrases: readonly Phrase[] = [],
): Line[] {
  if (drafts.length > maxLines) {
    throw new ChartImportError(`Die Datei hat mehr als ${maxLines} Zeilen; so viele fasst ein Chart nicht.`);
  }
  const sorted = [...drafts].sort((a, b) => a.startMs - b.startMs);
  const lines: Line[] = [];
  sorted.forEach((draft, i) => {
    const start = clamp(draft.startMs, 0, durationMs - 1);
    const end = clamp(lineEnd(draft, sorted[i + 1], phrases), start + 1, durationMs);
    const text = (draft.text || draft.words.map((w) => w.text).join(" ")).slice(0, 2000);
    const words = wordsFor(draft, text, start, end);
    const singers = singersOf(draft, parts);
    lines.push({
      id: newLineId(),
      startMs: start,
      endMs: end,
      text,
      words,
      singers,
      type: lineTypeForSingers(singers),
    } as Line);
  });
  return lines;
}

// The imported lines replace the chart's; an empty title or artist takes the file's, and the
// tempo the file's when it is one a chart can hold.
export function chartFromDraft(draft: DraftChart, base: Chart): Chart {
  const parts = partsOf(draft.lines, []);
  const bpm = draft.bpm !== null && draft.bpm >= 20 && draft.bpm <= 400 ? draft.bpm : base.song.bpm;
  const phrases = base.lines.map(({ startMs, endMs }) => ({ startMs, endMs }));
  return validateChart({
    ...base,
    song: {
      ...base.song,
      title: base.song.title.trim() === "" ? draft.title.slice(0, 200) : base.song.title,
      artist: base.song.artist.trim() === "" ? draft.artist.slice(0, 200) : base.song.artist,
      bpm,
    },
    parts,
    lines: buildLines(draft.lines, base.song.durationMs, parts, phrases),
  });
}
