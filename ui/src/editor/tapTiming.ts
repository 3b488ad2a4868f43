// "Timing tippen": each key press marks the next word's start; a word ends when the key is let go
// after a real hold, else at the next press. Times are song times already corrected for the
// listening latency. Words nobody tapped share the rest of the line evenly.
import type { Line, Word } from "../charts/chartTypes";

export interface Tap {
  downMs: number;
  upMs: number | null;
}

// A key held shorter than this is a press, not a hold.
export const holdMs = 150;

export const tapNeedsWords = "Die Zeile hat keine Wörter zum Tippen.";
export const noTaps = "Es wurde kein Wort getippt.";

export function tappedWords(line: Line, taps: readonly Tap[]): Word[] {
  if (line.words.length === 0) throw new Error(tapNeedsWords);
  if (taps.length === 0) throw new Error(noTaps);
  const n = line.words.length;
  const used = taps.slice(0, n);
  const last = line.endMs - 1;
  const starts: number[] = [];
  used.forEach((tap, i) => {
    const floor = i === 0 ? line.startMs : starts[i - 1]!;
    // Room for every later word's millisecond.
    starts.push(Math.min(last - (n - 1 - i), Math.max(floor, Math.round(tap.downMs))));
  });
  const rest = n - used.length;
  const tappedEnd = (i: number) => {
    const tap = used[i]!;
    const next = starts[i + 1] ?? (rest > 0 ? null : line.endMs);
    const held = tap.upMs !== null && tap.upMs - tap.downMs >= holdMs ? Math.round(tap.upMs) : null;
    const end = held !== null ? (next === null ? held : Math.min(held, next)) : (next ?? starts[i]! + holdMs);
    return Math.min(line.endMs, Math.max(starts[i]! + 1, end));
  };
  const words: Word[] = used.map((_, i) => ({ ...line.words[i]!, startMs: starts[i]!, endMs: tappedEnd(i) }));
  if (rest > 0) {
    const from = Math.max(words.at(-1)!.endMs, words.at(-1)!.startMs + 1);
    const span = line.endMs - from;
    for (let k = 0; k < rest; k += 1) {
      const a = Math.min(line.endMs - (rest - k), from + Math.floor((k * span) / rest));
      const b = Math.max(a + 1, from + Math.floor(((k + 1) * span) / rest));
      words.push({ ...line.words[used.length + k]!, startMs: a, endMs: Math.min(line.endMs, b) });
    }
  }
  return words;
}
