import { describe, expect, it } from "vitest";
import type { Chart } from "../chartTypes.ts";
import { chart, line } from "../chartFixture.ts";
import { decodeText } from "./decodeText.ts";
import { importChartFile, readChartFile } from "./importChart.ts";
import { writeLrc } from "./lrcWriter.ts";
import { writeUltraStar } from "./ultrastarWriter.ts";

const utf8 = (text: string) => new TextEncoder().encode(text);
const song = (durationMs = 60_000, fields: Partial<Chart> = {}) =>
  chart([], { ...fields, song: { ...chart().song, title: "", artist: "", durationMs } });
const shape = (c: Chart) =>
  c.lines.map((l) => [
    l.startMs,
    l.endMs,
    l.text,
    l.singers.join("+"),
    l.words.map((w) => `${w.text}@${w.startMs}-${w.endMs}`).join(" "),
  ]);

describe("LRC import", () => {
  it.each<[string, string, (string | number)[][]]>([
    [
      "plain lines end at the next start; CRLF, BOM, tags out of order, trailing spaces",
      "\uFEFF[00:01.00]Erste Zeile  \r\n[ar:Die Band]\r\n[00:03.50]Zweite\r\n[ti:Lied]\r\n[00:05.00]\r\n",
      [
        [1000, 3500, "Erste Zeile", "P1", "Erste@1000-2250 Zeile@2250-3500"],
        [3500, 5000, "Zweite", "P1", "Zweite@3500-5000"],
      ],
    ],
    [
      "several stamps repeat a line; the offset moves everything earlier",
      "[offset:+500]\n[00:10.00][00:02.00]Refrain\n[00:04.00]Strophe\n[00:06.00]\n[00:12.00]\n",
      [
        [1500, 3500, "Refrain", "P1", "Refrain@1500-3500"],
        [3500, 5500, "Strophe", "P1", "Strophe@3500-5500"],
        [9500, 11500, "Refrain", "P1", "Refrain@9500-11500"],
      ],
    ],
    [
      "enhanced word stamps become words",
      "[00:01.00]<00:01.00>Hal <00:01.40>lo <00:02.00>Welt <00:02.80>\n[00:05.00]<00:05.00>Noch <00:05.500>mal\n",
      [
        [1000, 2800, "Hal lo Welt", "P1", "Hal@1000-1400 lo@1400-2000 Welt@2000-2800"],
        [5000, 13000, "Noch mal", "P1", "Noch@5000-5500 mal@5500-13000"],
      ],
    ],
  ])("%s", (_name, file, expected) => {
    expect(shape(importChartFile("song.lrc", utf8(file), song()))).toEqual(expected);
  });

  it("fills only an empty title and artist, and ends an open line at the detected phrase", () => {
    const base = chart([line("d", 900, 2000)], {
      song: { ...chart().song, title: "Eigener Titel", artist: "" },
    });
    const imported = importChartFile("x.lrc", utf8("[ti:Anderer]\n[ar:Künstler]\n[00:01.00]Eins\n"), base);
    expect([imported.song.title, imported.song.artist]).toEqual(["Eigener Titel", "Künstler"]);
    expect(imported.lines[0]!.endMs).toBe(2000);
  });
});

describe("UltraStar import", () => {
  const header = "#TITLE:Lied\n#ARTIST:Band\n#BPM:150\n#GAP:1000\n";
  // 150 BPM: one beat is 100 ms.
  it.each<[string, string, (string | number)[][]]>([
    [
      "notes of every kind, syllables joined into words, line breaks",
      `${header}: 0 2 5 Hal\n* 2 2 5 lo \nF 4 3 0 Welt\n- 8\nR 10 2 0 rap\nG 12 2 0 ~pen\nE\n`,
      [
        [1000, 1700, "Hallo Welt", "P1", "Hallo@1000-1400 Welt@1400-1700"],
        [2000, 2400, "rappen", "P1", "rappen@2000-2400"],
      ],
    ],
    [
      "#RELATIVE counts beats from each line break; header tags in any order, CRLF, trailing spaces",
      "#GAP:1000\r\n#RELATIVE:YES  \r\n#BPM:150\r\n: 0 2 0 Eins\r\n- 4 6\r\n: 0 2 0 Zwei\r\n- 3\r\n: 1 2 0 Drei\r\nE\r\n",
      [
        [1000, 1200, "Eins", "P1", "Eins@1000-1200"],
        [1600, 1800, "Zwei", "P1", "Zwei@1600-1800"],
        [2000, 2200, "Drei", "P1", "Drei@2000-2200"],
      ],
    ],
    [
      "duets keep their parts; a line in both sections is sung by both",
      `${header}P1\n: 0 2 0 Ich\n- 4\n: 10 2 0 Wir\nP2\n: 5 2 0 Du\n- 8\n: 10 2 0 Wir\nE\n`,
      [
        [1000, 1200, "Ich", "P1", "Ich@1000-1200"],
        [1500, 1700, "Du", "P2", "Du@1500-1700"],
        [2000, 2200, "Wir", "P1+P2", "Wir@2000-2200"],
      ],
    ],
  ])("%s", (_name, file, expected) => {
    const imported = importChartFile("song.txt", utf8(file), song());
    expect(shape(imported)).toEqual(expected);
    expect(imported.parts).toEqual([...new Set(expected.flatMap((row) => String(row[3]).split("+")))].sort());
  });

  it("reads comma decimals, Windows-1252 text and a newer #VERSION file", () => {
    const file = Uint8Array.from([
      ...utf8("#VERSION:1.1.0\n#TITLE:M"),
      0xfc, // ü in Windows-1252
      ...utf8("de\n#BPM:150,0\n#GAP:500,5\n: 0 1 0 Gr"),
      0xfc,
      ...utf8("n\nE\n"),
    ]);
    const imported = importChartFile("alt.txt", file, song());
    expect(imported.song.title).toBe("Müde");
    expect(shape(imported)).toEqual([[501, 601, "Grün", "P1", "Grün@501-601"]]);
  });
});

describe("refused files name the line, never half an import", () => {
  it.each<[string, string | Uint8Array, string]>([
    [
      "LRC stamp",
      "[00:01.00]Gut\n[0x:1a]Schlecht\n",
      "Zeile 2: Die Zeitmarke „0x:1a“ kann nicht gelesen werden.",
    ],
    ["LRC line without stamp", "[00:01.00]Gut\nnur Text\n", "Zeile 2: Die Zeile hat keine Zeitmarke."],
    [
      "UltraStar note",
      "#BPM:100\n: 0 2 0 a\n: x 2 0 b\n",
      "Zeile 3: Die Note braucht Start, Länge und Tonhöhe als ganze Zahlen.",
    ],
    [
      "UltraStar without tempo",
      "#TITLE:x\n: 0 2 0 a\n",
      "Die Datei hat kein Tempo (#BPM) und ist keine UltraStar-Datei.",
    ],
    [
      "UltraStar header late",
      "#BPM:100\n: 0 2 0 a\n#GAP:4\n",
      "Zeile 3: Kopfeinträge müssen vor der ersten Note stehen.",
    ],
    [
      "neither encoding",
      Uint8Array.from([...utf8("#BPM:100\n: 0 2 0 a\n: 2 2 0 "), 0x81, 0x0a]),
      "Die Datei ist weder UTF-8 noch Windows-1252 (Zeile 3).",
    ],
  ])("%s", (_name, file, message) => {
    const bytes = typeof file === "string" ? utf8(file) : file;
    const name = typeof file === "string" && file.startsWith("[") ? "a.lrc" : "a.txt";
    expect(() => readChartFile(name, bytes)).toThrow(message);
  });

  it("decodes UTF-8 with and without a byte order mark alike", () => {
    expect(decodeText(Uint8Array.from([0xef, 0xbb, 0xbf, ...utf8("Grüße")]))).toBe("Grüße");
    expect(decodeText(utf8("Grüße"))).toBe("Grüße");
  });
});

describe("export and round trip", () => {
  const pitched = (c: Chart): Chart => ({
    ...c,
    referencePitch: {
      hopMs: 10,
      f0Hz: Array.from({ length: 6000 }, (_, i) => (i % 50 < 40 ? 261.63 * 2 ** ((i % 7) / 12) : 0)),
    },
  });

  it.each([
    [
      "LRC",
      "a.lrc",
      "[ti:Lied]\n[ar:Band]\n[00:01.00]<00:01.00>Hal <00:01.40>lo <00:02.00>Welt <00:02.80>\n[00:02.80]<00:02.80>weiter <00:04.00>\n[00:04.00]\n[00:06.50]Ohne Wörter\n[00:09.00]\n",
      writeLrc,
    ],
    [
      "UltraStar",
      "a.txt",
      "#TITLE:Lied\n#ARTIST:Band\n#BPM:150\n#GAP:1000\nP1\n: 0 4 0 Ich \n: 4 2 3 bin\n- 8\n: 20 3 0 Wir\nP2\n: 10 3 0 Du\n- 14\n: 20 3 0 Wir\nE\n",
      writeUltraStar,
    ],
  ])("%s: import → export → import keeps lines, words and singers", (_name, file, initial, write) => {
    const first = pitched(importChartFile(file, utf8(initial), song()));
    const written = write(first);
    const second = pitched(importChartFile(file, utf8(written), song()));
    expect(shape(second)).toEqual(shape(first));
    expect(write(second)).toBe(written);
  });

  it("writes duets as P1/P2 sections with pitches rounded to semitones from middle C", () => {
    const c = chart([
      { ...line("a", 1000, 1400, { text: "la", words: [{ text: "la", startMs: 1000, endMs: 1400 }] }) },
      {
        ...line("b", 2000, 2400, {
          singers: ["P2"],
          text: "lu",
          words: [{ text: "lu", startMs: 2000, endMs: 2400 }],
        }),
      },
    ]);
    const withPitch = {
      ...c,
      referencePitch: { hopMs: 10, f0Hz: Array.from({ length: 300 }, (_, i) => (i < 200 ? 440 : 277.18)) },
    };
    expect(writeUltraStar(withPitch)).toBe(
      "#TITLE:Lied\n#ARTIST:Band\n#BPM:120\n#GAP:1000\nP1\n: 0 3 9 la\nP2\n: 8 3 1 lu\nE\n",
    );
  });
});
