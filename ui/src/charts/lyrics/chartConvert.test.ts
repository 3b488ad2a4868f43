// The command-line converter on the pinned Node, as a band would run it.
import { spawnSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { validateChart } from "../validateChart.ts";

const tool = join(__dirname, "../../../../tools/chart-convert/chart-convert");
const folder = mkdtempSync(join(tmpdir(), "chart-convert-"));
const run = (...args: string[]) => spawnSync(tool, args, { encoding: "utf8" });

describe("chart-convert", () => {
  it("imports an UltraStar file to a valid chart and exports it as LRC", () => {
    const file = join(folder, "lied.txt");
    writeFileSync(file, "#TITLE:Lied\n#BPM:150\n#GAP:1000\n: 0 2 0 Hal\n: 2 2 0 lo\n- 6\n: 8 4 0 Welt\nE\n");
    const imported = run("import", file, "--duration-ms", "20000");
    expect(imported.status).toBe(0);
    const chart = validateChart(JSON.parse(imported.stdout));
    expect(chart.lines.map((l) => l.text)).toEqual(["Hallo", "Welt"]);
    const chartFile = join(folder, "chart.json");
    writeFileSync(chartFile, imported.stdout);
    const exported = run("export", chartFile, "--format", "lrc");
    expect(exported.stdout).toBe(
      "[ti:Lied]\n[ar:]\n[00:01.00]<00:01.00>Hallo <00:01.40>\n[00:01.40]\n[00:01.80]<00:01.80>Welt <00:02.20>\n[00:02.20]\n",
    );
  });

  it.each([
    [
      ["import", "/nicht/da.lrc", "--duration-ms", "1000"],
      "Die Datei „/nicht/da.lrc“ kann nicht gelesen werden.\n",
    ],
    [["export", "x.json", "--format", "midi"], expect.stringMatching(/^Aufruf: chart-convert /)],
  ])("refuses %j with status 1 and a German message", (args, message) => {
    const result = run(...args);
    expect([result.status, result.stderr, result.stdout]).toEqual([1, message, ""]);
  });
});
