// The records the studio exchanges with the native core and the backend's takes table.
import type { Line } from "../../charts/chartTypes";

export type StudioMode = "record" | "meter" | "calibrate" | "preview";

export interface AudioDevices {
  defaultInput: string | null;
  defaultOutput: string | null;
  inputs: string[];
  outputs: string[];
}

/** How a take relates to the song's vocal guide; takes recorded before scoring have none. */
export interface TakeScore {
  inTunePercent: number;
  medianCents: number | null;
  /** Positive: late. */
  timingMs: number | null;
  peakDbfs: number;
  clipping: boolean;
  tooQuiet: boolean;
  /** The instrumental's level in the microphone; null when none is heard. */
  bleedDb: number | null;
}

export interface LocalTake {
  id: string;
  lineId: string;
  durationSamples: number;
  songStartSample: number;
  latencyOffsetSamples: number;
  score?: TakeScore;
}

export interface AudioStatus {
  running: boolean;
  phase: string;
  positionMs: number;
  peak: number | null;
  error: string;
  takes: LocalTake[];
  latencyMs?: number | null;
}

export interface ServerTake {
  id: string;
  line_id: string;
  storage_path: string;
  selected: boolean;
  upload_complete: boolean;
  attempt: number;
}

export interface RequestLine {
  id: string;
  startMs: number;
  endMs: number;
  /** The line's number as the singer sees it, so a refusal can name it. */
  number: number;
}

export interface StartRequest {
  mode: StudioMode;
  source: string | null;
  guide: string | null;
  guideGain: number;
  input: string | null;
  output: string | null;
  startMs: number;
  endMs: number;
  latencyMs: number;
  userId: string;
  sessionId: string;
  lines: RequestLine[];
  /** The chart's reference pitch; sent when the song has no vocal guide, for the take scores. */
  referencePitch?: { hopMs: number; f0Hz: number[] };
}

export type MyLine = Line;

export const noDevices: AudioDevices = { defaultInput: null, defaultOutput: null, inputs: [], outputs: [] };

export const idleStatus: AudioStatus = {
  running: false,
  phase: "Bereit",
  positionMs: 0,
  peak: 0,
  error: "",
  takes: [],
};

export const engineRate = 48_000;
export const samplesPerMs = 48;
