// The native records the player reads and sends (their JSON shapes are the command channel's).

export interface EngineStatus {
  running: boolean;
  phase: string;
  positionMs: number;
  error: string;
}

export const idleStatus: EngineStatus = { running: false, phase: "Bereit", positionMs: 0, error: "" };

export interface AudioDevices {
  defaultInput: string | null;
  defaultOutput: string | null;
  inputs: string[];
  outputs: string[];
}

export interface ListenRequest {
  mode: "listen";
  source: string;
  guide: null;
  guideGain: 0;
  input: null;
  output: string | null;
  startMs: 0;
  endMs: number;
  delayMs: number;
  scheduled: boolean;
  // The scheduled start on the engine's own clock (audio_clock): preferred to `delayMs`, which
  // counts from whenever the command arrives.
  startAtMs?: number;
  latencyMs: 0;
  userId: string;
  sessionId: string;
  lines: [];
}
