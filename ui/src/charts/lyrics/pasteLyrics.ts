// "Liedtext einfügen": one text line per sung line (blank lines only separate verses), laid onto
// the detected lines by the global alignment; word times follow the reference pitch.
import type { Chart, Line } from "../chartTypes.ts";
import { lineTypeForSingers } from "../editor/operations/lineTypeForSingers.ts";
import { newLineId } from "../editor/operations/newLineId.ts";
import { splitWords } from "../editor/operations/words.ts";
import { validateChart } from "../validateChart.ts";
import { alignLines, type AlignPhrase, type AlignedLine } from "./alignLines.ts";
import { voicedMs, voicedRuns, type Run } from "./referencePitch.ts";
import { syllableCount, type Hyphenate } from "./syllables.ts";
import { atVoicedFraction, timeWords } from "./wordTiming.ts";

export const noLyrics = "Füge zuerst den Liedtext ein: eine Zeile pro gesungener Zeile.";

export interface TextLine {
  text: string;
  words: string[];
  syllables: number[];
}

export interface PasteResult {
  chart: Chart;
  inserted: number;
  created: number;
  summary: string;
}

export function textLinesOf(text: string, hyphenate: Hyphenate | null): TextLine[] {
  return text
    .split(/\r\n|\r|\n/)
    .map((row) => splitWords(row))
    .filter((words) => words.length > 0)
    .map((words) => ({
      text: words.join(" ").slice(0, 2000),
      words: words.slice(0, 500),
      syllables: words.slice(0, 500).map((word) => syllableCount(word, hyphenate)),
    }));
}

interface Source {
  startMs: number;
  endMs: number;
  line: Line | null;
  runs: Run[];
}

// The detected lines; without any, the voiced stretches of the reference pitch, else the song.
function sourcesOf(chart: Chart): Source[] {
  const pitch = chart.referencePitch;
  const detected = chart.lines.map((line) => ({
    startMs: line.startMs,
    endMs: line.endMs,
    line,
    runs: voicedRuns(pitch, line.startMs, line.endMs),
  }));
  if (detected.length > 0) return detected;
  const stretches = voicedRuns(pitch, 0, chart.song.durationMs, 350).filter(
    (r) => r.endMs - r.startMs >= 300,
  );
  if (stretches.length > 0)
    return stretches.map((r) => ({ ...r, line: null, runs: voicedRuns(pitch, r.startMs, r.endMs) }));
  return [{ startMs: 0, endMs: chart.song.durationMs, line: null, runs: [] }];
}

function alignPhrase(source: Source): AlignPhrase {
  const length = source.endMs - source.startMs;
  const voiced = voicedMs(source.runs);
  return {
    startMs: source.startMs,
    endMs: source.endMs,
    singingMs: voiced >= 0.2 * length ? voiced : length,
  };
}

// Where a shared phrase is cut: the syllable share of its voiced time, moved to the widest
// pause near it.
function cutAt(source: Source, share: number): number {
  const length = source.endMs - source.startMs;
  const guess =
    source.runs.length > 0 ? atVoicedFraction(source.runs, share) : source.startMs + share * length;
  let best = guess;
  let bestScore = 0;
  source.runs.forEach((run, i) => {
    const next = source.runs[i + 1];
    if (!next) return;
    const gap = next.startMs - run.endMs;
    const middle = (run.endMs + next.startMs) / 2;
    const distance = Math.abs(middle - guess);
    if (distance > 0.25 * length) return;
    const score = gap / (1 + distance / 250);
    if (score > bestScore) {
      bestScore = score;
      best = middle;
    }
  });
  return Math.round(best);
}

function spanOf(aligned: AlignedLine, sources: readonly Source[]): [number, number] {
  const first = sources[aligned.phrase]!;
  const last = sources[aligned.phrase + aligned.phrases - 1]!;
  const start = aligned.shareFrom > 0 ? cutAt(first, aligned.shareFrom) : first.startMs;
  const end = aligned.shareTo < 1 ? cutAt(first, aligned.shareTo) : last.endMs;
  return [start, end];
}

function summaryOf(inserted: number, created: number): string {
  const lines = (n: number) => (n === 1 ? "1 Zeile" : `${n} Zeilen`);
  return `${lines(inserted)} eingefügt, ${lines(created)} neu angelegt.`;
}

export function pasteLyrics(chart: Chart, text: string, hyphenate: Hyphenate | null): PasteResult {
  const textLines = textLinesOf(text, hyphenate);
  if (textLines.length === 0) throw new Error(noLyrics);
  const sources = sourcesOf(chart);
  const aligned = alignLines(
    textLines.map((line) => line.syllables.reduce((a, b) => a + b, 0)),
    sources.map(alignPhrase),
  );
  const used = new Set<string>();
  let created = 0;
  const lines: Line[] = [];
  for (const entry of aligned) {
    const textLine = textLines[entry.line]!;
    const source = sources[entry.phrase]!;
    const [wantedStart, wantedEnd] = spanOf(entry, sources);
    const start = Math.min(
      chart.song.durationMs - 1,
      Math.max(wantedStart, lines.length > 0 ? lines.at(-1)!.startMs : 0),
    );
    const end = Math.min(chart.song.durationMs, Math.max(start + 1, wantedEnd));
    const reuse = source.line && !used.has(source.line.id) ? source.line : null;
    if (reuse) used.add(reuse.id);
    else created += 1;
    const singers = source.line?.singers ?? [chart.parts[0] ?? "P1"];
    lines.push({
      id: reuse?.id ?? newLineId(),
      startMs: start,
      endMs: end,
      text: textLine.text,
      words: timeWords(textLine.words, textLine.syllables, start, end, chart.referencePitch),
      singers,
      type: lineTypeForSingers(singers),
    });
  }
  const result = validateChart({ ...chart, lines });
  return { chart: result, inserted: lines.length, created, summary: summaryOf(lines.length, created) };
}
