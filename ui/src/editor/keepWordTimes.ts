// A corrected line text keeps the timings of the words that are still there: the unchanged words
// at the start and at the end stay where they were, words corrected one for one keep their
// times, and otherwise the changed middle is spread evenly over the gap between the kept words.
// Without room for the middle, the whole line is spread evenly.
import type { Word } from "../charts/chartTypes";
import { distributeWords } from "../charts/editor/operations/distributeWords";

const wordsOf = (text: string) =>
  text
    .trim()
    .split(/\s+/u)
    .filter((piece) => piece !== "");

export function keepWordTimes(old: readonly Word[], text: string, startMs: number, endMs: number): Word[] {
  const texts = wordsOf(text);
  let head = 0;
  while (head < old.length && head < texts.length && old[head]!.text === texts[head]) head++;
  let tail = 0;
  while (
    tail < old.length - head &&
    tail < texts.length - head &&
    old[old.length - 1 - tail]!.text === texts[texts.length - 1 - tail]
  )
    tail++;
  if (head + tail === 0) return distributeWords(text, startMs, endMs);
  const gapStart = head > 0 ? old[head - 1]!.endMs : startMs;
  const gapEnd = tail > 0 ? old[old.length - tail]!.startMs : endMs;
  const middle = texts.slice(head, texts.length - tail);
  const replaced = old.slice(head, old.length - tail);
  // Words corrected one for one keep their own times.
  if (replaced.length === middle.length) {
    return [
      ...old.slice(0, head),
      ...replaced.map((word, i) => ({ ...word, text: middle[i]! })),
      ...old.slice(old.length - tail),
    ];
  }
  if (gapEnd - gapStart < middle.length) return distributeWords(text, startMs, endMs);
  return [
    ...old.slice(0, head),
    ...distributeWords(middle.join(" "), gapStart, gapEnd),
    ...old.slice(old.length - tail),
  ];
}
