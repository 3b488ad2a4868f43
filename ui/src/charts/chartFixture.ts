// Small valid charts for tests: a 10-second song with parts P1 and P2 unless told otherwise.
import type { Chart, Line, Word } from "./chartTypes.ts";

export function word(text: string, startMs: number, endMs: number): Word {
  return { text, startMs, endMs };
}

export function line(id: string, startMs: number, endMs: number, fields: Partial<Line> = {}): Line {
  return { id, startMs, endMs, text: "", words: [], singers: ["P1"], type: "solo", ...fields };
}

export function chart(lines: Line[] = [], fields: Partial<Chart> = {}): Chart {
  return {
    schemaVersion: 1,
    song: { title: "Lied", artist: "Band", durationMs: 10000, key: "C", bpm: 120, audioFingerprint: null },
    parts: ["P1", "P2"],
    lines,
    referencePitch: { hopMs: 10, f0Hz: [0, 220.5, 440] },
    ...fields,
  };
}

// A line whose words spell its text, spread over the line like distributeWords does.
export function spokenLine(id: string, startMs: number, endMs: number, text: string): Line {
  const pieces = text.split(" ");
  const span = endMs - startMs;
  const words = pieces.map((piece, i) =>
    word(
      piece,
      startMs + Math.floor((i * span) / pieces.length),
      startMs + Math.floor(((i + 1) * span) / pieces.length),
    ),
  );
  return line(id, startMs, endMs, { text, words });
}
