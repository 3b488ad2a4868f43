// A synthetic sung song: every syllable one voiced stretch of the reference pitch, short
// unvoiced gaps between syllables (with legato and lost frames now and then), longer pauses between
// lines. Some neighbouring lines are sung
// with a breath only, so the detection sees them as one phrase.
import type { Chart, Line } from "../chartTypes.ts";
import { chart as chartOf } from "../chartFixture.ts";

const syllableWords = ["ba", "bado", "badoku"];

export interface SyntheticSong {
  chart: Chart;
  text: string;
  /** Onset of every word, line by line. */
  wordOnsets: number[][];
}

function random(seed: number) {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

export function syntheticSong(lineCount: number, joinedAfter: ReadonlySet<number>, seed = 7): SyntheticSong {
  const next = random(seed);
  const hopMs = 10;
  const voiced: [number, number][] = [];
  const texts: string[] = [];
  const wordOnsets: number[][] = [];
  const spans: [number, number][] = [];
  let t = 2000;
  for (let l = 0; l < lineCount; l += 1) {
    const words: string[] = [];
    const onsets: number[] = [];
    const start = t;
    const wordCount = 4 + Math.floor(next() * 5);
    for (let w = 0; w < wordCount; w += 1) {
      const syllables = 1 + Math.floor(next() * 3);
      words.push(syllableWords[syllables - 1]!);
      onsets.push(t);
      for (let s = 0; s < syllables; s += 1) {
        const length = 160 + Math.floor(next() * 160);
        const shape = next();
        // Now and then a syllable is sung legato into the next one, or the tracker loses a frame run.
        if (shape < 0.1) voiced.push([t, t + 60], [t + 120, t + length]);
        else voiced.push([t, t + length]);
        t += length + (shape > 0.85 ? 0 : 40 + Math.floor(next() * 40));
      }
    }
    spans.push([start, t - 50]);
    texts.push(words.join(" "));
    wordOnsets.push(onsets);
    t += joinedAfter.has(l) ? 150 : 700 + Math.floor(next() * 900);
  }
  const durationMs = t + 3000;
  const f0Hz = new Array<number>(Math.ceil(durationMs / hopMs)).fill(0);
  for (const [a, b] of voiced)
    for (let i = Math.ceil(a / hopMs); i < Math.floor(b / hopMs); i += 1) f0Hz[i] = 220;
  const phrases: [number, number][] = [];
  spans.forEach((span, l) => {
    if (l > 0 && joinedAfter.has(l - 1)) phrases.at(-1)![1] = span[1];
    else phrases.push([...span]);
  });
  const lines: Line[] = phrases.map(([a, b], i) => ({
    id: `d${i}`,
    startMs: a,
    endMs: b,
    text: "",
    words: [],
    singers: ["P1"],
    type: "solo",
  }));
  const chart = chartOf(lines, { referencePitch: { hopMs, f0Hz } });
  return { chart: { ...chart, song: { ...chart.song, durationMs } }, text: texts.join("\n"), wordOnsets };
}
