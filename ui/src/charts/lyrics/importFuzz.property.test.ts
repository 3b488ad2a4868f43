// Random and mutated files: a reader either builds a valid chart or refuses with its German
// sentence; nothing else may escape it.
import { describe, expect, it } from "vitest";
import { chart, line } from "../chartFixture.ts";
import { validateChart } from "../validateChart.ts";
import { ChartImportError } from "./importError.ts";
import { importChartFile } from "./importChart.ts";

const seeds = [
  "[ti:Lied]\n[ar:Band]\n[offset:-120]\n[00:01.00]<00:01.00>Hal <00:01.40>lo <00:02.00>\n[00:03.00][00:09.50]Refrain da\n[00:05.00]\n",
  "#TITLE:Lied\n#BPM:300\n#GAP:1200\n#RELATIVE:yes\nP1\n: 0 4 7 Hal\n* 4 2 9 lo \nF 7 2 0 Welt\n- 10 12\nP2\nR 0 2 0 rap\nG 3 2 0 ~pen\nE\n",
];
const alphabet = [
  "[",
  "]",
  "<",
  ">",
  ":",
  ".",
  "-",
  "#",
  "P",
  "E",
  " ",
  "\n",
  "\r",
  "0",
  "9",
  "1",
  "a",
  "ü",
  "~",
  "*",
  "F",
];

function random(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

function mutate(text: string, next: () => number): Uint8Array {
  let result = text;
  const edits = 1 + Math.floor(next() * 6);
  for (let e = 0; e < edits; e += 1) {
    const at = Math.floor(next() * (result.length + 1));
    const kind = next();
    const piece = alphabet[Math.floor(next() * alphabet.length)]!;
    if (kind < 0.4) result = result.slice(0, at) + piece + result.slice(at);
    else if (kind < 0.7) result = result.slice(0, at) + result.slice(at + 1 + Math.floor(next() * 5));
    else result = result.slice(0, at) + String(Math.floor(next() * 1e6) - 5e5) + result.slice(at);
  }
  return new TextEncoder().encode(result);
}

function randomBytes(next: () => number): Uint8Array {
  return Uint8Array.from({ length: Math.floor(next() * 200) }, () => Math.floor(next() * 256));
}

describe("chart file readers under random input", () => {
  const base = chart([line("d", 500, 4000)], { song: { ...chart().song, durationMs: 20_000 } });

  it.each([
    ["a.lrc", [0]],
    ["a.txt", [1]],
    ["a.unbekannt", [0, 1]],
  ])("%s: a valid chart or a German sentence, nothing else", (name, usedSeeds) => {
    const next = random(name.length * 7919);
    let built = 0;
    for (let round = 0; round < 1500; round += 1) {
      const bytes =
        round % 5 === 0 ? randomBytes(next) : mutate(seeds[usedSeeds[round % usedSeeds.length]!]!, next);
      try {
        validateChart(importChartFile(name, bytes, base));
        built += 1;
      } catch (failure) {
        if (!(failure instanceof ChartImportError)) {
          throw new Error(
            `Fremder Fehler bei ${JSON.stringify(new TextDecoder().decode(bytes))}: ${String(failure)}`,
          );
        }
        expect(failure.message).toMatch(/^(Zeile \d+: |Die Datei )\p{Lu}?.*[.?]$/u);
      }
    }
    // The mutations must leave many files readable, or the test would only see refusals.
    expect(built).toBeGreaterThan(80);
  });
});
