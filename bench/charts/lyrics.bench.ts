// Lyrics benchmarks. Prints figures, never fails on time:
// - "Liedtext einfügen" on a six-minute song with 80 lines (alignment, syllables by the German
//   hyphenation patterns, word times from the reference pitch) beside the plain even spread of
//   the same text over the detected lines, with how many words each puts within 150 ms;
// - importing a 10 000-line UltraStar file beside JSON.parse of the equivalent chart.
import { availableParallelism, loadavg } from "node:os";
import type { Chart } from "../../ui/src/charts/chartTypes.ts";
import { distributeWords } from "../../ui/src/charts/editor/operations/distributeWords.ts";
import { importChartFile } from "../../ui/src/charts/lyrics/importChart.ts";
import { pasteLyrics } from "../../ui/src/charts/lyrics/pasteLyrics.ts";
import { loadHyphenate } from "../../ui/src/charts/lyrics/syllables.ts";
import { syntheticSong } from "../../ui/src/charts/lyrics/syntheticSong.test-support.ts";
import { validateChart } from "../../ui/src/charts/validateChart.ts";

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

function time<T>(runs: number, work: () => T): { ms: number; result: T } {
  let result = work();
  const times: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const started = performance.now();
    result = work();
    times.push(performance.now() - started);
  }
  return { ms: median(times), result };
}

function evenSpread(chart: Chart, text: string): Chart {
  const rows = text.split("\n");
  return validateChart({
    ...chart,
    lines: chart.lines.map((line, i) => {
      const row = rows[i] ?? "";
      return {
        ...line,
        text: row,
        words: distributeWords(row, line.startMs, line.endMs),
      };
    }),
  });
}

function nearShare(chart: Chart, onsets: number[]): number {
  const placed = chart.lines.flatMap((line) => line.words.map((word) => word.startMs));
  return (
    placed.filter((at, i) => onsets[i] !== undefined && Math.abs(at - onsets[i]!) <= 150).length /
    onsets.length
  );
}

function ultraStarFile(lines: number): string {
  const rows = ["#TITLE:Lang", "#ARTIST:Band", "#BPM:400", "#GAP:500"];
  let beat = 0;
  for (let l = 0; l < lines; l += 1) {
    for (let n = 0; n < 4; n += 1) {
      rows.push(`: ${beat} 2 ${n} ${n % 2 ? "la " : "du"}`);
      beat += 3;
    }
    rows.push(`- ${beat}`);
    beat += 2;
  }
  rows.push("E");
  return rows.join("\n");
}

async function main() {
  console.log(
    `cores ${availableParallelism()}, load ${loadavg()
      .map((l) => l.toFixed(1))
      .join(" ")}`,
  );
  // 80 sung lines, 8 of them joined to their neighbour by a breath only (72 detected phrases).
  const song = syntheticSong(80, new Set([5, 14, 23, 32, 41, 50, 59, 68]), 3);
  const sixMinutes = {
    ...song.chart,
    song: {
      ...song.chart.song,
      durationMs: Math.max(360_000, song.chart.song.durationMs),
    },
  };
  const hyphenate = await loadHyphenate("und ich die der");
  const onsets = song.wordOnsets.flat();
  const aligned = time(20, () => pasteLyrics(sixMinutes, song.text, hyphenate));
  const even = time(20, () => evenSpread(sixMinutes, song.text));
  console.log(
    `paste and align, ${song.chart.lines.length} detected phrases, 80 text lines, ${(sixMinutes.song.durationMs / 60000).toFixed(1)} min`,
  );
  console.log(
    `  aligned: ${aligned.ms.toFixed(1)} ms, ${(100 * nearShare(aligned.result.chart, onsets)).toFixed(0)} % of words within 150 ms (${aligned.result.summary})`,
  );
  console.log(
    `  even spread: ${even.ms.toFixed(2)} ms, ${(100 * nearShare(even.result, onsets)).toFixed(0)} % of words within 150 ms`,
  );
  console.log(`  ratio aligned / even: ${(aligned.ms / even.ms).toFixed(1)}`);

  const file = new TextEncoder().encode(ultraStarFile(10_000));
  const base: Chart = {
    ...sixMinutes,
    song: { ...sixMinutes.song, durationMs: 3_600_000 },
    lines: [],
    referencePitch: { hopMs: 10, f0Hz: [] },
  };
  const imported = time(5, () => importChartFile("lang.txt", file, base));
  const json = JSON.stringify(imported.result);
  const parsed = time(5, () => JSON.parse(json) as unknown);
  console.log(
    `import of a 10 000-line UltraStar file (${(file.length / 1e6).toFixed(2)} MB, ${imported.result.lines.length} lines)`,
  );
  console.log(
    `  import: ${imported.ms.toFixed(1)} ms; JSON.parse of the chart (${(json.length / 1e6).toFixed(2)} MB): ${parsed.ms.toFixed(1)} ms; ratio ${(imported.ms / parsed.ms).toFixed(1)}`,
  );
}

await main();
