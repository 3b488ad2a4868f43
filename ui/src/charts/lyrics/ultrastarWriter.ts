// UltraStar TXT: one note per word on a grid of the chart's tempo, pitches from the reference
// pitch rounded to semitones (0 is middle C), duets as P1 and P2 sections.
import type { Chart, Line } from "../chartTypes.ts";
import { medianMidi } from "./referencePitch.ts";

const middleC = 60;

function headerNumber(value: number): string {
  return String(Math.round(value * 100) / 100).replace(".", ",");
}

function oneLine(text: string): string {
  return text
    .replace(/[\r\n]+/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}

// Every chart part goes to P1 or P2: the first part to P1, the others to P2.
function sectionsOf(chart: Chart): Line[][] {
  const first = chart.parts[0] ?? "P1";
  const duet = chart.parts.length > 1 && chart.lines.some((line) => !line.singers.includes(first));
  if (!duet) return [chart.lines];
  return [
    chart.lines.filter((line) => line.singers.includes(first)),
    chart.lines.filter((line) => line.singers.some((singer) => singer !== first)),
  ];
}

function notesOf(chart: Chart, line: Line, toBeat: (ms: number) => number): string[] {
  const words =
    line.words.length > 0
      ? line.words
      : [{ text: oneLine(line.text) || "~", startMs: line.startMs, endMs: line.endMs }];
  let previousPitch = 0;
  return words.map((word, i) => {
    const beat = toBeat(word.startMs);
    const length = Math.max(1, toBeat(word.endMs) - beat);
    const midi = medianMidi(chart.referencePitch, word.startMs, word.endMs);
    const pitch = midi === null ? previousPitch : Math.round(midi) - middleC;
    previousPitch = pitch;
    const text = oneLine(word.text) || "~";
    return `: ${beat} ${length} ${pitch} ${i < words.length - 1 ? `${text} ` : text}`;
  });
}

export function writeUltraStar(chart: Chart): string {
  const { bpm } = chart.song;
  const gapMs = chart.lines[0]?.words[0]?.startMs ?? chart.lines[0]?.startMs ?? 0;
  const beatMs = 60_000 / (4 * bpm);
  const toBeat = (ms: number) => Math.round((ms - gapMs) / beatMs);
  const rows = [
    `#TITLE:${oneLine(chart.song.title)}`,
    `#ARTIST:${oneLine(chart.song.artist)}`,
    `#BPM:${headerNumber(bpm)}`,
    `#GAP:${gapMs}`,
  ];
  const sections = sectionsOf(chart);
  sections.forEach((lines, s) => {
    if (sections.length > 1) rows.push(`P${s + 1}`);
    lines.forEach((line, i) => {
      rows.push(...notesOf(chart, line, toBeat));
      const next = lines[i + 1];
      if (next)
        rows.push(`- ${Math.max(toBeat(line.endMs), toBeat(line.words.at(-1)?.endMs ?? line.endMs))}`);
    });
  });
  rows.push("E");
  return `${rows.join("\n")}\n`;
}
