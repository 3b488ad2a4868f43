// UltraStar TXT: `#TAG:value` headers, then notes (`:` normal, `*` golden, `F` freestyle, `R` rap,
// `G` golden rap) with start beat, length, pitch and syllable, `-` line breaks, `P1`/`P2` duet
// markers and `E` at the end. Beats become milliseconds as GAP + beat · 60000 / (4 · BPM); with
// `#RELATIVE:yes` the beats of a line count from its line break.
import type { DraftChart, DraftLine } from "./draftChart.ts";
import { textLines } from "./decodeText.ts";
import { ChartImportError, lineError } from "./importError.ts";

export interface UltraStarNote {
  kind: string;
  beat: number;
  length: number;
  pitch: number;
  syllable: string;
}

interface Header {
  title: string;
  artist: string;
  bpm: number | null;
  gapMs: number;
  relative: boolean;
}

const noteKinds = new Set([":", "*", "F", "R", "G"]);
const integerPattern = /^-?\d+$/;

// Old files write decimals with a comma.
function headerNumber(value: string, tag: string, lineNumber: number): number {
  const number = Number(value.trim().replace(",", "."));
  if (value.trim() === "" || !Number.isFinite(number)) {
    throw lineError(lineNumber, `Der Wert von #${tag} ist keine Zahl.`);
  }
  return number;
}

function readHeader(header: Header, tag: string, value: string, lineNumber: number): void {
  switch (tag) {
    case "TITLE":
      header.title = value.trim();
      break;
    case "ARTIST":
      header.artist = value.trim();
      break;
    case "BPM": {
      const bpm = headerNumber(value, tag, lineNumber);
      if (bpm <= 0 || bpm > 100_000) {
        throw lineError(lineNumber, "Das Tempo (#BPM) muss größer als 0 und höchstens 100000 sein.");
      }
      header.bpm = bpm;
      break;
    }
    case "GAP":
      header.gapMs = headerNumber(value, tag, lineNumber);
      break;
    case "RELATIVE":
      header.relative = value.trim().toLowerCase() === "yes";
      break;
    case "ENCODING": {
      const encoding = value.trim().toUpperCase().replace(/[-_ ]/g, "");
      if (!["UTF8", "CP1252", "WINDOWS1252", "AUTO", ""].includes(encoding)) {
        throw lineError(lineNumber, `Die Kodierung „${value.trim()}“ wird nicht unterstützt.`);
      }
      break;
    }
    default:
      // #VERSION, #MP3, #COVER, #P1 and the rest name files and singers the chart does not hold.
      break;
  }
}

function integerField(field: string | undefined, lineNumber: number): number {
  if (field === undefined || !integerPattern.test(field)) {
    throw lineError(lineNumber, "Die Note braucht Start, Länge und Tonhöhe als ganze Zahlen.");
  }
  return Number(field);
}

// `: 12 4 5 Syl` — the syllable is everything after the third number and one blank, its own
// leading or trailing blank marking a word boundary.
export function readNote(raw: string, lineNumber: number): UltraStarNote {
  const match = /^(\S)\s*(\S+)\s+(\S+)\s+(\S+)(?: (.*))?$/.exec(
    raw.replace(/\s+$/, (s) => (s.includes(" ") ? " " : "")),
  );
  if (!match) throw lineError(lineNumber, "Die Note braucht Start, Länge, Tonhöhe und eine Silbe.");
  const [, kind = ":", beat, length, pitch, syllable = ""] = match;
  const note = {
    kind,
    beat: integerField(beat, lineNumber),
    length: integerField(length, lineNumber),
    pitch: integerField(pitch, lineNumber),
    syllable,
  };
  if (note.length < 0) throw lineError(lineNumber, "Eine Note kann keine negative Länge haben.");
  return note;
}

interface PartState {
  singer: string;
  lines: DraftLine[];
  current: UltraStarNote[];
  base: number;
}

function wordsOf(notes: readonly UltraStarNote[], toMs: (beat: number) => number) {
  const words: { text: string; startMs: number; endMs: number }[] = [];
  let joinNext = false;
  for (const note of notes) {
    const text = note.syllable.replace(/~/g, "");
    const startsWord = !joinNext || note.syllable.startsWith(" ") || words.length === 0;
    const start = toMs(note.beat);
    const end = Math.max(start + 1, toMs(note.beat + Math.max(1, note.length)));
    const last = words.at(-1);
    if (startsWord || !last) {
      if (text.trim() !== "") words.push({ text: text.trim(), startMs: start, endMs: end });
    } else {
      last.text += text.trim();
      last.endMs = Math.max(last.endMs, end);
    }
    joinNext = !/\s$/.test(note.syllable);
    if (text.trim() === "") joinNext = false;
  }
  return words;
}

function closeLine(part: PartState, toMs: (beat: number) => number): void {
  if (part.current.length === 0) return;
  const words = wordsOf(part.current, toMs);
  const last = part.current.at(-1)!;
  const startMs = toMs(part.current[0]!.beat);
  part.lines.push({
    startMs,
    endMs: Math.max(startMs + 1, toMs(last.beat + Math.max(1, last.length))),
    words,
    text: words.map((w) => w.text).join(" "),
    singers: [part.singer],
  });
  part.current = [];
}

// Duets write a line both voices sing into each voice's section: it becomes one line for both.
function mergeDuetLines(lines: readonly DraftLine[]): DraftLine[] {
  const byKey = new Map<string, DraftLine>();
  const merged: DraftLine[] = [];
  for (const line of lines) {
    const key = `${line.startMs}|${line.endMs}|${line.text}`;
    const same = byKey.get(key);
    if (same) {
      same.singers = [...new Set([...same.singers, ...line.singers])].sort();
      continue;
    }
    const copy = { ...line, singers: [...line.singers] };
    byKey.set(key, copy);
    merged.push(copy);
  }
  return merged;
}

export function parseUltraStar(text: string): DraftChart {
  const header: Header = { title: "", artist: "", bpm: null, gapMs: 0, relative: false };
  const rows = textLines(text);
  let firstBody = rows.length;
  for (let i = 0; i < rows.length; i += 1) {
    const raw = rows[i]!.trim();
    if (raw === "") continue;
    if (!raw.startsWith("#")) {
      firstBody = i;
      break;
    }
    const colon = raw.indexOf(":");
    if (colon < 0) throw lineError(i + 1, "Der Kopfeintrag braucht einen Doppelpunkt.");
    readHeader(header, raw.slice(1, colon).trim().toUpperCase(), raw.slice(colon + 1), i + 1);
  }
  const { bpm } = header;
  if (bpm === null)
    throw new ChartImportError("Die Datei hat kein Tempo (#BPM) und ist keine UltraStar-Datei.");
  const beatMs = 60_000 / (4 * bpm);
  const parts = new Map<string, PartState>();
  const partFor = (singer: string) => {
    const known = parts.get(singer);
    if (known) return known;
    const made: PartState = { singer, lines: [], current: [], base: 0 };
    parts.set(singer, made);
    return made;
  };
  let part = partFor("P1");
  let ended = false;
  for (let i = firstBody; i < rows.length && !ended; i += 1) {
    const lineNumber = i + 1;
    const raw = rows[i]!.replace(/^\s+/, "");
    const toMs = (beat: number) => Math.round(header.gapMs + (part.base + beat) * beatMs);
    if (raw.trim() === "") continue;
    const kind = raw[0]!;
    if (noteKinds.has(kind)) {
      part.current.push(readNote(raw, lineNumber));
    } else if (kind === "-") {
      const numbers = raw
        .slice(1)
        .trim()
        .split(/\s+/)
        .filter((s) => s !== "");
      const beats = numbers.map((n) => integerField(n, lineNumber));
      closeLine(part, toMs);
      // Relative files count the next line's beats from the break (or its second number).
      if (header.relative) part.base += beats[1] ?? beats[0] ?? 0;
    } else if (kind === "P") {
      const singer = /^P\s*([1-3])\s*$/.exec(raw.trim());
      if (!singer) throw lineError(lineNumber, "Die Stimme muss P1, P2 oder P3 heißen.");
      closeLine(part, toMs);
      part = partFor(`P${singer[1]}`);
    } else if (kind === "E") {
      closeLine(part, toMs);
      ended = true;
    } else if (kind === "#") {
      throw lineError(lineNumber, "Kopfeinträge müssen vor der ersten Note stehen.");
    } else {
      throw lineError(lineNumber, `„${raw.trim().slice(0, 40)}“ ist weder Note noch Zeilenumbruch.`);
    }
  }
  for (const state of parts.values())
    closeLine(state, (beat) => Math.round(header.gapMs + (state.base + beat) * beatMs));
  // "P3" in old duet files means both voices.
  const lines = [...parts.values()]
    .flatMap((state) => state.lines)
    .map((line) => (line.singers[0] === "P3" ? { ...line, singers: ["P1", "P2"] } : line))
    .sort((a, b) => a.startMs - b.startMs);
  if (lines.length === 0) throw new ChartImportError("Die Datei enthält keine Noten.");
  return { title: header.title, artist: header.artist, bpm, lines: mergeDuetLines(lines) };
}
