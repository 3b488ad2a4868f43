// Benchmark of the chart editor in Chromium (figures only, no pass/fail on time): the first render
// of the editor for a chart of 2 000 and of 10 000 lines, from choosing "Chart bearbeiten" to the
// inspector of the first line, beside validateChart alone on the same chart in the same page.
import { resolve } from "node:path";
import type { Browser, Page } from "playwright-core";
import { build, type Rollup } from "vite";
import { afterAll, beforeAll, describe, it } from "vitest";
import type { Chart, Line } from "../src/charts/chartTypes";
import { launchBrowser, newPage } from "./bench";
import { readySong, waveformOf } from "./editorFixtures";
import { bandOfTwo, row, signIn } from "./libraryFixtures";

const runs = 5;

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => browser?.close());

// Lines of eight words with text, as a band leaves them after typing the lyrics.
function chartOf(lineCount: number): Chart {
  const lines: Line[] = Array.from({ length: lineCount }, (_, i) => {
    const startMs = i * 300;
    const words = Array.from({ length: 8 }, (_, w) => ({
      text: `wort${w}`,
      startMs: startMs + w * 30,
      endMs: startMs + (w + 1) * 30,
    }));
    return {
      id: `l${i}`,
      startMs,
      endMs: startMs + 240,
      text: words.map((w) => w.text).join(" "),
      words,
      singers: [i % 3 === 0 ? "P1" : "P2"],
      type: "solo",
    };
  });
  const durationMs = lineCount * 300 + 1000;
  return {
    schemaVersion: 1,
    song: {
      title: `Lied mit ${lineCount} Zeilen`,
      artist: "Bench",
      durationMs,
      key: "C",
      bpm: 120,
      audioFingerprint: null,
    },
    parts: ["P1", "P2"],
    lines,
    referencePitch: { hopMs: 10, f0Hz: Array.from({ length: durationMs / 10 }, () => 220) },
  };
}

// validateChart as the app builds it, for use inside the page.
async function validatorScript(): Promise<string> {
  const output = (await build({
    configFile: false,
    logLevel: "warn",
    build: {
      write: false,
      minify: true,
      lib: {
        entry: resolve(import.meta.dirname, "../src/charts/validateChart.ts"),
        formats: ["iife"],
        name: "lyrafoldCharts",
      },
    },
  })) as Rollup.RolldownOutput[] | Rollup.RolldownOutput;
  const [first] = Array.isArray(output) ? output : [output];
  return (first!.output[0] as Rollup.OutputChunk).code;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? 0;
}

interface Render {
  total: number;
  // Until the chart file has arrived in the page: reads, download and the devstack's own work.
  download: number;
}

async function firstRender(page: Page, title: string): Promise<Render> {
  const started = Date.now();
  const chartFile = page.waitForResponse((r) => r.url().includes("/storage/v1/object/charts/"));
  await row(page, title).getByRole("button", { name: "Chart bearbeiten" }).click();
  await (await chartFile).finished();
  const download = Date.now() - started;
  // Plain selectors: a role query over 10 000 entries would time the test's own accessibility walk.
  await page.locator("#inspector-title", { hasText: "Zeile 1 bearbeiten" }).waitFor({ timeout: 120_000 });
  await page.locator(".line-list > li:last-child").waitFor({ state: "attached" });
  return { total: Date.now() - started, download };
}

async function validateInPage(page: Page, chart: Chart, script: string): Promise<number[]> {
  await page.addScriptTag({ content: script });
  return page.evaluate(
    ({ text, runs }) => {
      const { validateChart } = (
        window as unknown as { lyrafoldCharts: { validateChart(v: unknown): unknown } }
      ).lyrafoldCharts;
      const times: number[] = [];
      for (let i = 0; i <= runs; i++) {
        const value: unknown = JSON.parse(text);
        const started = performance.now();
        validateChart(value);
        if (i > 0) times.push(performance.now() - started);
      }
      return times;
    },
    { text: JSON.stringify(chart), runs },
  );
}

describe("chart editor benchmark", () => {
  it("first render of the editor beside validateChart alone", async () => {
    const script = await validatorScript();
    const band = await bandOfTwo("editor-bench");
    for (const lineCount of [2000, 10_000]) {
      const chart = chartOf(lineCount);
      await readySong(band, chart, waveformOf(chart.song.durationMs, 36_000));
      const renders: Render[] = [];
      let validation: number[] = [];
      for (let run = 0; run < runs; run++) {
        const page = await newPage(browser);
        await signIn(page, band.owner);
        renders.push(await firstRender(page, chart.song.title));
        if (run === 0) validation = await validateInPage(page, chart, script);
        await page.context().close();
      }
      const render = median(renders.map((r) => r.total));
      const afterDownload = median(renders.map((r) => r.total - r.download));
      const validate = median(validation);
      console.log(
        `editor first render, ${lineCount} lines × 8 words: ${render} ms (median of ${runs}: ` +
          `${renders.map((r) => r.total).join(", ")} ms), of which ${afterDownload} ms after the chart file ` +
          `arrived; validateChart alone in the same page: ${validate.toFixed(1)} ms; ` +
          `ratios ${(render / validate).toFixed(1)} and ${(afterDownload / validate).toFixed(1)}`,
      );
    }
  });
});
