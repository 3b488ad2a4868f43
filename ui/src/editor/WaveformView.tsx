// The instrumental's peaks with the selected line as a region; drawn without any audio.
import { useEffect, useRef, useState } from "react";
import WaveSurfer from "wavesurfer.js";
import RegionsPlugin from "wavesurfer.js/plugins/regions";
import type { Line } from "../charts/chartTypes";
import type { WaveformDocument } from "./loadWaveform";
import { playheadMarker } from "./playheadMarker";
import { centredScroll, regionFor, viewSettings, waveformLabel } from "./waveformSettings";

export interface WaveformViewProps {
  waveform: WaveformDocument;
  line: Line | null;
  disabled: boolean;
  onChange(startMs: number, endMs: number): void;
  /** Where listening is, drawn as a marker; none without listening. */
  playheadMs?: number | null;
}

// A new object each time the view reports ready, so the region is drawn again then.
interface ReadyView {
  surfer: WaveSurfer;
  regions: ReturnType<typeof RegionsPlugin.create>;
}

export function WaveformView({ waveform, line, disabled, onChange, playheadMs = null }: WaveformViewProps) {
  const container = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<ReadyView | null>(null);
  const changed = useRef(onChange);
  changed.current = onChange;

  useEffect(() => {
    const host = container.current;
    if (!host) return;
    const regions = RegionsPlugin.create();
    const surfer = WaveSurfer.create({
      ...viewSettings,
      container: host,
      peaks: waveform.peaks,
      duration: waveform.duration,
      plugins: [regions],
    });
    // The view scrolls when the song is wider than the screen; keyboard users scroll it too.
    surfer.getWrapper().parentElement?.setAttribute("tabindex", "0");
    const stopListening = surfer.on("ready", () => setView({ surfer, regions }));
    return () => {
      stopListening();
      setView(null);
      surfer.destroy();
    };
  }, [waveform]);

  // The region depends on what it shows, not on the line's text: typing redraws nothing.
  const settings = line ? regionFor(line, disabled) : null;
  const regionKey = settings ? JSON.stringify(settings) : "";
  const placeKey = line ? `${line.id} ${line.startMs} ${line.endMs}` : "";
  const centred = useRef<{ view: ReadyView; place: string } | null>(null);
  useEffect(() => {
    if (!view || !regionKey) return;
    const { surfer, regions } = view;
    const region = regions.addRegion(JSON.parse(regionKey) as ReturnType<typeof regionFor>);
    const stopListening = region.on("update-end", () =>
      changed.current(Math.round(region.start * 1000), Math.round(region.end * 1000)),
    );
    // Centred for a new line or a new span only, so the view never jumps under the user.
    if (centred.current?.view !== view || centred.current.place !== placeKey) {
      centred.current = { view, place: placeKey };
      const wrapper = surfer.getWrapper();
      const visible = wrapper.parentElement?.clientWidth ?? surfer.getWidth();
      surfer.setScroll(centredScroll(region, surfer.getDuration(), wrapper.scrollWidth, visible));
    }
    return () => {
      stopListening();
      region.remove();
    };
  }, [view, regionKey, placeKey]);

  useEffect(() => {
    if (!view || playheadMs === null) return;
    const marker = view.regions.addRegion(playheadMarker(playheadMs));
    return () => marker.remove();
  }, [view, playheadMs]);

  return <div ref={container} className="waveform" role="group" aria-label={waveformLabel} />;
}
