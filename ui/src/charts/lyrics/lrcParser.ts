// LRC lyrics: `[mm:ss.xx]` stamps before each line (several for a repeated line), the tags
// `[ti:]`, `[ar:]` and `[offset:±ms]`, and the enhanced form with `<mm:ss.xx>` before each word.
import type { DraftChart, DraftLine, DraftWord } from "./draftChart.ts";
import { textLines } from "./decodeText.ts";
import { lineError } from "./importError.ts";

const stampPattern = /^(\d{1,3}):(\d{1,2})(?:[.:](\d{1,3}))?$/;
const tagPattern = /^\[([A-Za-z#]+):([^\]]*)\]\s*$/;
const leadingStamps = /^(\s*\[[^\]]*\])+/;

interface Stamped {
  stamps: number[];
  words: DraftWord[] | null;
  text: string;
  lineNumber: number;
}

function stampMs(text: string, lineNumber: number): number {
  const match = stampPattern.exec(text.trim());
  if (!match) throw lineError(lineNumber, `Die Zeitmarke „${text.slice(0, 40)}“ kann nicht gelesen werden.`);
  const [, minutes, seconds, fraction = ""] = match;
  const fractionMs = fraction === "" ? 0 : Number(fraction.padEnd(3, "0"));
  return Number(minutes) * 60_000 + Number(seconds) * 1000 + fractionMs;
}

// `<t>word <t>word <t>`: a word runs to the next stamp; a last stamp without text ends the line.
function enhancedWords(body: string, lineNumber: number): DraftWord[] | null {
  if (!body.includes("<")) return null;
  const words: DraftWord[] = [];
  const pieces = body.split("<").slice(1);
  if (body.slice(0, body.indexOf("<")).trim() !== "") {
    throw lineError(lineNumber, "Vor der ersten Wortmarke steht Text ohne Zeit.");
  }
  for (const piece of pieces) {
    const close = piece.indexOf(">");
    if (close < 0) throw lineError(lineNumber, "Eine Wortmarke ist nicht geschlossen.");
    const at = stampMs(piece.slice(0, close), lineNumber);
    const previous = words.at(-1);
    if (previous && previous.endMs === null) previous.endMs = Math.max(at, previous.startMs + 1);
    const text = piece.slice(close + 1).trim();
    if (text !== "") words.push({ text, startMs: at, endMs: null });
  }
  return words;
}

function readLine(raw: string, lineNumber: number): Stamped | null {
  const prefix = leadingStamps.exec(raw)?.[0] ?? "";
  const stamps = [...prefix.matchAll(/\[([^\]]*)\]/g)].map((m) => stampMs(m[1] ?? "", lineNumber));
  const body = raw.slice(prefix.length);
  const words = enhancedWords(body, lineNumber);
  const text = words ? words.map((w) => w.text).join(" ") : body.trim().replace(/\s+/g, " ");
  return { stamps, words, text, lineNumber };
}

function applyTag(draft: DraftChart, name: string, value: string, lineNumber: number): number | null {
  const key = name.toLowerCase();
  if (key === "ti") draft.title = value.trim();
  else if (key === "ar") draft.artist = value.trim();
  else if (key === "offset") {
    const offset = Number(value.trim());
    if (!Number.isFinite(offset) || value.trim() === "") {
      throw lineError(lineNumber, `Der Versatz „${value.trim()}“ ist keine Zahl.`);
    }
    return offset;
  }
  return null;
}

function isTag(raw: string): RegExpExecArray | null {
  const match = tagPattern.exec(raw.trim());
  // A time stamp alone ("[01:02]") looks like a tag; only names with a letter are tags.
  return match && /[A-Za-z]/.test(match[1] ?? "") ? match : null;
}

export function parseLrc(text: string): DraftChart {
  const draft: DraftChart = { title: "", artist: "", bpm: null, lines: [] };
  let offset = 0;
  const stamped: Stamped[] = [];
  textLines(text).forEach((raw, index) => {
    const lineNumber = index + 1;
    if (raw.trim() === "") return;
    const tag = isTag(raw);
    if (tag) {
      offset = applyTag(draft, tag[1] ?? "", tag[2] ?? "", lineNumber) ?? offset;
      return;
    }
    if (!raw.trimStart().startsWith("[")) throw lineError(lineNumber, "Die Zeile hat keine Zeitmarke.");
    const line = readLine(raw, lineNumber);
    if (line) stamped.push(line);
  });
  draft.lines = linesFrom(stamped, offset);
  if (draft.lines.length === 0) throw lineError(1, "Die Datei enthält keine Liedzeile mit Zeitmarke.");
  return draft;
}

// Each stamp makes one line; an empty line's stamp ends the line before it. A positive offset
// means the lyrics come earlier than their stamps say.
function linesFrom(stamped: readonly Stamped[], offset: number): DraftLine[] {
  const events = stamped
    .flatMap((line) => line.stamps.map((at) => ({ at, line })))
    .sort((a, b) => a.at - b.at);
  const lines: DraftLine[] = [];
  for (const { at, line } of events) {
    const previous = lines.at(-1);
    if (line.text === "") {
      if (previous && previous.endMs === null) previous.endMs = Math.max(previous.startMs + 1, at - offset);
      continue;
    }
    const shift = line.words && line.stamps[0] !== undefined ? at - Math.min(...line.stamps) : 0;
    const words = (line.words ?? []).map((w) => ({
      text: w.text,
      startMs: w.startMs + shift - offset,
      endMs: w.endMs === null ? null : w.endMs + shift - offset,
    }));
    lines.push({ startMs: at - offset, endMs: null, words, text: line.text, singers: ["P1"] });
  }
  return lines;
}
