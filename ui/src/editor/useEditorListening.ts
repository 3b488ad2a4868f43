// Listening in the editor (desktop app only): play and stop from the playhead, "Zeile anhören",
// volumes, the playhead itself, and the song time of a moment for "Timing tippen". The run's
// position comes from the 100 ms status poll and is carried forward on the monotonic clock.
import { useCallback, useContext, useEffect, useRef, useState } from "react";
import { BackendContext } from "../app/BackendContext";
import { errorText } from "../app/errorText";
import type { BackendClient } from "../lib/backendClient";
import { isDesktopApp } from "../lib/native";
import {
  audioDevices,
  audioRelease,
  audioStatus,
  audioStop,
  prepareSources,
  startListening,
  storedOutputLatency,
  type ListenSources,
} from "./editorAudio";

export const pollMs = 100;

export interface EditorListening {
  available: boolean;
  playing: boolean;
  preparing: boolean;
  playheadMs: number;
  instrumentalGain: number;
  guideGain: number;
  latencyMs: number;
  error: string;
  setPlayhead(ms: number): void;
  setInstrumentalGain(gain: number): void;
  setGuideGain(gain: number): void;
  play(fromMs: number, toMs: number): Promise<boolean>;
  stop(): void;
  /** The song time heard at a moment of the monotonic clock, latency removed. */
  songTimeAt(monoMs: number): number;
}

export function useEditorListening(
  client: BackendClient,
  userId: string,
  songId: string,
  durationMs: number,
) {
  const backend = useContext(BackendContext);
  const origin = backend?.connection.url ?? "";
  const available = isDesktopApp();
  const [playing, setPlaying] = useState(false);
  const [preparing, setPreparing] = useState(false);
  const [playheadMs, setPlayheadMs] = useState(0);
  const [instrumentalGain, setInstrumentalGain] = useState(1);
  const [guideGain, setGuideGain] = useState(0.25);
  const [latencyMs, setLatencyMs] = useState(0);
  const [error, setError] = useState("");
  const sources = useRef<ListenSources | null>(null);
  const heard = useRef({ positionMs: 0, atMono: 0 });
  const open = useRef(true);

  useEffect(() => {
    open.current = true;
    if (available) {
      audioDevices().then(
        (devices) =>
          open.current && setLatencyMs(storedOutputLatency(window.localStorage, devices.defaultOutput)),
        () => undefined,
      );
    }
    return () => {
      open.current = false;
      if (!available) return;
      // Closing releases what was prepared and stops the engine, without waiting.
      void audioStop().catch(() => undefined);
      const prepared = sources.current;
      if (prepared) {
        void audioRelease(prepared.instrumental).catch(() => undefined);
        if (prepared.guide) void audioRelease(prepared.guide).catch(() => undefined);
      }
    };
  }, [available, songId]);

  useEffect(() => {
    if (!playing) return;
    let waiting = false;
    const timer = setInterval(() => {
      if (waiting) return;
      waiting = true;
      audioStatus()
        .then((status) => {
          if (!open.current) return;
          heard.current = { positionMs: status.positionMs, atMono: performance.now() };
          setPlayheadMs(Math.round(status.positionMs));
          if (status.error) setError(status.error);
          if (!status.running) setPlaying(false);
        })
        .catch((failure: unknown) => {
          if (!open.current) return;
          setError(errorText(failure));
          setPlaying(false);
        })
        .finally(() => {
          waiting = false;
        });
    }, pollMs);
    return () => clearInterval(timer);
  }, [playing]);

  const play = useCallback(
    async (fromMs: number, toMs: number) => {
      if (!available) return false;
      setError("");
      try {
        setPreparing(true);
        sources.current ??= await prepareSources(client, songId, origin);
        const settings = { userId, songId, instrumentalGain, guideGain };
        await startListening(sources.current, settings, fromMs, Math.min(toMs, durationMs));
        if (!open.current) return false;
        heard.current = { positionMs: fromMs, atMono: performance.now() };
        setPlayheadMs(Math.round(fromMs));
        setPlaying(true);
        return true;
      } catch (failure) {
        if (open.current) setError(errorText(failure));
        return false;
      } finally {
        if (open.current) setPreparing(false);
      }
    },
    [available, client, songId, origin, userId, instrumentalGain, guideGain, durationMs],
  );

  const stop = useCallback(() => {
    setPlaying(false);
    void audioStop().catch((failure: unknown) => open.current && setError(errorText(failure)));
  }, []);

  const songTimeAt = useCallback(
    (monoMs: number) => heard.current.positionMs + (monoMs - heard.current.atMono) - latencyMs,
    [latencyMs],
  );

  return {
    available,
    playing,
    preparing,
    playheadMs,
    instrumentalGain,
    guideGain,
    latencyMs,
    error,
    setPlayhead: setPlayheadMs,
    setInstrumentalGain,
    setGuideGain,
    play,
    stop,
    songTimeAt,
  } satisfies EditorListening;
}
