// The chart document, version 1: the timed lyrics of one song. Times are integer milliseconds
// from the start of the song.

export type PartName = "P1" | "P2" | "P3" | "P4" | "P5" | "P6" | "P7" | "P8";

export type LineType = "solo" | "duet" | "group";

export interface Word {
  text: string;
  startMs: number;
  endMs: number;
}

export interface Line {
  id: string;
  startMs: number;
  endMs: number;
  text: string;
  words: Word[];
  singers: string[];
  type: LineType;
}

export interface Song {
  title: string;
  artist: string;
  durationMs: number;
  key: string;
  bpm: number;
  audioFingerprint: string | null;
}

// Carried through unchanged: nothing in the interface reads or alters it.
export interface ReferencePitch {
  hopMs: number;
  f0Hz: number[];
}

export interface Chart {
  schemaVersion: 1;
  song: Song;
  parts: string[];
  lines: Line[];
  referencePitch: ReferencePitch;
}
