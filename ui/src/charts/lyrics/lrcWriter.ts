// Enhanced LRC: each line's start, a stamp before every word and one after the last word.
import type { Chart, Line } from "../chartTypes.ts";

export function lrcStamp(ms: number): string {
  const centis = Math.round(Math.max(0, ms) / 10);
  const minutes = Math.floor(centis / 6000);
  const seconds = Math.floor((centis % 6000) / 100);
  const fraction = centis % 100;
  return `${String(minutes).padStart(2, "0")}:${String(seconds).padStart(2, "0")}.${String(fraction).padStart(2, "0")}`;
}

function oneLine(text: string): string {
  return text
    .replace(/[\r\n[\]<>]+/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}

function lyricLine(line: Line): string {
  if (line.words.length === 0) return `[${lrcStamp(line.startMs)}]${oneLine(line.text)}`;
  const words = line.words.map((word) => `<${lrcStamp(word.startMs)}>${oneLine(word.text)}`).join(" ");
  const lastEnd = Math.max(...line.words.map((word) => word.endMs));
  return `[${lrcStamp(line.startMs)}]${words} <${lrcStamp(lastEnd)}>`;
}

export function writeLrc(chart: Chart): string {
  const rows = [`[ti:${oneLine(chart.song.title)}]`, `[ar:${oneLine(chart.song.artist)}]`];
  chart.lines.forEach((line, i) => {
    rows.push(lyricLine(line));
    // A pause before the next line (or the song's end) is written as an empty stamped line.
    const next = chart.lines[i + 1];
    if (!next || next.startMs > line.endMs) rows.push(`[${lrcStamp(line.endMs)}]`);
  });
  return `${rows.join("\n")}\n`;
}
