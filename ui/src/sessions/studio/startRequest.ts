// The `audio_start` request for each studio mode, with the record range around the chosen lines.
import type { Line, ReferencePitch } from "../../charts/chartTypes";
import {
  samplesPerMs,
  type AudioDevices,
  type LocalTake,
  type StartRequest,
  type StudioMode,
} from "./studioTypes";

export const preRollMs = 4000;
export const postRollMs = 300;
// A first line later than this still starts the run here; the engine refuses longer lead-ins.
export const latestRecordStartMs = 360_000;
export const meterMs = 10_000;

export interface RecordRange {
  startMs: number;
  endMs: number;
}

export function recordRange(lines: readonly Line[], latencyMs: number): RecordRange {
  const first = Math.min(latestRecordStartMs, ...lines.map((line) => line.startMs));
  const last = lines.length === 0 ? 0 : Math.max(...lines.map((line) => line.endMs));
  // A negative offset moves takes earlier; it never cuts the tail short.
  return { startMs: first - preRollMs, endMs: last + postRollMs + Math.max(0, latencyMs) };
}

export function previewRange(take: LocalTake): RecordRange {
  return {
    startMs: take.songStartSample / samplesPerMs,
    endMs: (take.songStartSample + take.durationSamples) / samplesPerMs,
  };
}

export interface StudioSettings {
  devices: AudioDevices;
  chosenInput: string;
  chosenOutput: string;
  guideGain: number;
  latencyMs: number;
  userId: string;
  sessionId: string;
}

export interface RunSources {
  instrumental: string;
  guide: string;
  /** The take a preview plays. */
  take?: LocalTake | undefined;
  /** The chart's reference pitch: the engine scores takes against it where there is no guide. */
  referencePitch?: ReferencePitch | undefined;
}

function runRange(
  mode: StudioMode,
  lines: readonly Line[],
  latencyMs: number,
  take?: LocalTake,
): RecordRange {
  if (mode === "record") return recordRange(lines, latencyMs);
  if (mode === "preview" && take) return previewRange(take);
  return { startMs: 0, endMs: meterMs };
}

function runSource(mode: StudioMode, sources: RunSources): string | null {
  if (mode === "record") return sources.instrumental || null;
  if (mode === "preview") return sources.take?.id ?? null;
  return null;
}

export function startRequest(
  mode: StudioMode,
  lines: readonly Line[],
  settings: StudioSettings,
  sources: RunSources,
  numberOf: (line: Line, index: number) => number = (_line, index) => index + 1,
): StartRequest {
  const { devices } = settings;
  const range = runRange(mode, lines, settings.latencyMs, sources.take);
  const pitch = sources.referencePitch;
  const scoreByChart = mode === "record" && !sources.guide && pitch && pitch.f0Hz.length > 0;
  return {
    ...(scoreByChart ? { referencePitch: { hopMs: pitch.hopMs, f0Hz: pitch.f0Hz } } : {}),
    mode,
    source: runSource(mode, sources),
    guide: mode === "record" ? sources.guide || null : null,
    guideGain: settings.guideGain,
    input: settings.chosenInput || devices.defaultInput || null,
    output: settings.chosenOutput || devices.defaultOutput || null,
    startMs: range.startMs,
    endMs: range.endMs,
    latencyMs: settings.latencyMs,
    userId: settings.userId,
    sessionId: settings.sessionId,
    lines: lines.map((line, index) => ({
      id: line.id,
      startMs: line.startMs,
      endMs: line.endMs,
      number: numberOf(line, index),
    })),
  };
}
