// How the waveform is drawn: peaks only, no audio, no seeking by click, the selected line as one
// region that can be moved and resized.
import type { Line } from "../charts/chartTypes";

export const waveformLabel = "Wellenform mit verschiebbaren Zeilengrenzen";

export const viewSettings = {
  height: 100,
  waveColor: "#b6a3ea",
  progressColor: "#5e3bc4",
  cursorWidth: 0,
  minPxPerSec: 40,
  fillParent: true,
  interact: false,
  mediaControls: false,
  autoplay: false,
  autoScroll: false,
  autoCenter: false,
} as const;

export const regionColour = "#5e3bc433";

export interface RegionSettings {
  start: number;
  end: number;
  color: string;
  content: string;
  drag: boolean;
  resize: boolean;
  minLength: number;
}

// Every word needs a millisecond, so the region may not shrink below one per word.
export function regionFor(line: Line, disabled: boolean): RegionSettings {
  return {
    start: line.startMs / 1000,
    end: line.endMs / 1000,
    color: regionColour,
    content: line.singers.join(" + "),
    drag: !disabled,
    resize: !disabled,
    minLength: Math.max(0.01, line.words.length / 1000),
  };
}

// The scroll offset that puts the region's middle in the middle of the visible part.
export function centredScroll(
  region: { start: number; end: number },
  duration: number,
  fullWidth: number,
  visibleWidth: number,
): number {
  if (duration <= 0) return 0;
  const middle = ((region.start + region.end) / 2 / duration) * fullWidth;
  return Math.max(0, Math.min(fullWidth - visibleWidth, middle - visibleWidth / 2));
}
