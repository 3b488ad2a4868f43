// Seeded random valid charts for property tests: overlapping and touching lines, equal starts,
// words that spell the text or not, overlap or not, repeated texts and short songs.
import type { Chart, Line, Word } from "../../chartTypes.ts";
import { distributeWords } from "./distributeWords.ts";
import { lineTypeForSingers } from "./lineTypeForSingers.ts";
import { splitWords } from "./words.ts";

export type Random = () => number;

// mulberry32: small, fast and good enough to spread test cases.
export function seededRandom(seed: number): Random {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const between = (random: Random, low: number, high: number) =>
  low + Math.floor(random() * (high - low + 1));
export const pick = <T>(random: Random, items: readonly T[]): T =>
  items[between(random, 0, items.length - 1)]!;

const texts = [
  "",
  " ",
  "La la la",
  "la, LA la!",
  "Oh Baby, baby",
  "oh baby baby",
  "Ich  geh\u00a0nach\u3000Hause",
  "Ｓｔｒａßｅ",
  "...",
  "Wir sind hier und singen ein sehr langes Lied zusammen",
];

function subset(random: Random, items: readonly string[], count: number): string[] {
  const pool = [...items];
  const chosen: string[] = [];
  while (chosen.length < count) chosen.push(pool.splice(between(random, 0, pool.length - 1), 1)[0]!);
  return chosen;
}

// Words ordered by start that may overlap; they spell the text when given its pieces.
function randomWords(random: Random, start: number, end: number, pieces: readonly string[]): Word[] {
  const words: Word[] = [];
  let bound = start;
  for (const text of pieces) {
    if (bound >= end) break;
    const wordStart = between(random, bound, end - 1);
    words.push({ text, startMs: wordStart, endMs: between(random, wordStart + 1, end) });
    bound = wordStart;
  }
  return words;
}

function randomLine(random: Random, id: string, start: number, end: number, parts: readonly string[]): Line {
  const text = pick(random, texts);
  const spread = random() < 0.4 && end - start >= splitWords(text).length;
  const pieces = random() < 0.5 ? splitWords(text) : ["la", "oh", "x", ""].slice(between(random, 0, 4));
  const words = spread ? distributeWords(text, start, end) : randomWords(random, start, end, pieces);
  const singers = subset(random, parts, between(random, 1, Math.min(3, parts.length)));
  const type = singers.length === 2 && random() < 0.5 ? "group" : lineTypeForSingers(singers);
  return { id, startMs: start, endMs: end, text, words, singers, type };
}

export function randomChart(random: Random): Chart {
  const durationMs = pick(random, [1, 999, 1000, 2500, between(random, 1000, 120000)]);
  const parts = subset(random, ["P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"], between(random, 1, 8));
  const lines: Line[] = [];
  let start = between(random, 0, 500);
  for (let i = between(random, 0, 12); i > 0 && start < durationMs; i--) {
    const end = Math.min(durationMs, start + between(random, 1, 4000));
    lines.push(
      randomLine(
        random,
        random() < 0.3 ? `l_${i}` : `line-${i}_${between(random, 0, 99)}`,
        start,
        end,
        parts,
      ),
    );
    start = random() < 0.2 ? start : random() < 0.4 ? end : start + between(random, 1, 3000);
  }
  return {
    schemaVersion: 1,
    song: {
      title: "Lied",
      artist: "",
      durationMs,
      key: "a-Moll",
      bpm: 96.5,
      audioFingerprint: random() < 0.5 ? null : "fp",
    },
    parts,
    lines,
    referencePitch: { hopMs: 10, f0Hz: [0, 110, 19999.5] },
  };
}
