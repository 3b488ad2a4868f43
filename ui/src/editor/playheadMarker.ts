// The playhead: a region without an end (a marker) that cannot be dragged.
export function playheadMarker(ms: number) {
  return { start: Math.max(0, ms) / 1000, color: "#d0342c", drag: false, resize: false, id: "playhead" };
}
