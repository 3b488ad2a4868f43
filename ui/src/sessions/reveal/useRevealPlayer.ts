// The reveal player's audio state for the life of the mix panel: outputs, the prepared mix and
// the download cache, the engine status poll, playMix and the joining rule.
import type { SupabaseClient } from "@supabase/supabase-js";
import { useCallback, useEffect, useRef, useState } from "react";
import { useAppState } from "../../app/appState";
import { errorText } from "../../app/errorText";
import { invoke } from "../../lib/native";
import type { PlayerRow, SessionRow } from "../sessionTypes";
import { idleStatus, type AudioDevices, type EngineStatus } from "./audioTypes";
import { revealToJoin } from "./joinRule";
import { readEngineServerClock } from "./engineServerClock";
import { scheduleReveal, setRevealReady, signedMixUrl } from "./mixActions";
import type { MixRow } from "./mixTypes";
import { playMix, type PlayDeps, type RevealSync } from "./playMix";

export const playerClosedError = "Player geschlossen.";
export const preparedNotice =
  "Player vorbereitet. Du kannst allein hören oder beim gemeinsamen Reveal dabei sein.";
export const statusPollMs = 100;

export interface RevealPlayerInputs {
  client: SupabaseClient;
  origin: string;
  // The server's public key: the engine calls the server's clock itself.
  publicKey: string;
  userId: string;
  session: Pick<SessionRow, "id" | "host_id" | "reveal_at">;
  me: PlayerRow | null;
  mix: MixRow | null;
  desktop: boolean;
  setError(text: string): void;
  setNotice(text: string): void;
}

const setAudioBusy = (busy: boolean) => {
  useAppState.getState().setAudioBusy(busy);
};

const realClock: PlayDeps["clock"] = {
  monoNow: () => performance.now(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};

export function useRevealPlayer(inputs: RevealPlayerInputs) {
  const { client, origin, publicKey, userId, session, me, mix, desktop, setError, setNotice } = inputs;
  const [outputs, setOutputs] = useState<string[]>([]);
  const [output, setOutput] = useState("");
  const [preparedId, setPreparedId] = useState("");
  const [status, setStatus] = useState<EngineStatus>(idleStatus);
  const [sync, setSync] = useState<RevealSync | null>(null);
  const open = useRef(true);
  const cache = useRef(new Map<string, string>());
  const toRelease = useRef<string[]>([]);
  const lastActedOn = useRef<string | null>(null);

  useEffect(() => {
    open.current = true;
    if (desktop) {
      invoke<AudioDevices>("audio_devices").then(
        (devices) => {
          if (!open.current) return;
          setOutputs(devices.outputs);
          setOutput(devices.defaultOutput ?? "");
        },
        (failure: unknown) => open.current && setError(errorText(failure)),
      );
    }
    return () => {
      open.current = false;
      if (desktop) {
        void invoke("audio_stop").catch(() => undefined);
        for (const id of toRelease.current) void invoke("audio_release", { id }).catch(() => undefined);
      }
      toRelease.current = [];
      cache.current.clear();
      setAudioBusy(false);
    };
  }, [desktop, setError]);

  // Each file of the bucket is downloaded at most once per panel.
  const preparePath = useCallback(
    async (path: string): Promise<string> => {
      const cached = cache.current.get(path);
      if (cached) return cached;
      const url = await signedMixUrl(client, path);
      const id = await invoke<string>("audio_prepare", { url, origin });
      if (!open.current) {
        void invoke("audio_release", { id }).catch(() => undefined);
        throw new Error(playerClosedError);
      }
      toRelease.current.push(id);
      cache.current.set(path, id);
      return id;
    },
    [client, origin],
  );

  const prepare = useCallback(async () => {
    if (!mix) return;
    const id = preparedId || (await preparePath(mix.wav_path));
    if (me) await setRevealReady(client, session.id);
    if (!open.current) return;
    setPreparedId(id);
    setNotice(preparedNotice);
  }, [client, me, mix, preparePath, preparedId, session.id, setNotice]);

  const play = useCallback(
    (revealAt?: string) => {
      const deps: PlayDeps = {
        clock: realClock,
        readServerClock: async () => {
          const { data } = await client.auth.getSession();
          const token = data.session?.access_token ?? "";
          return readEngineServerClock(invoke, { origin, key: publicKey, token });
        },
        invoke,
        isOpen: () => open.current,
        setAudioBusy,
        setSync: (value) => {
          if (open.current) setSync(value);
        },
      };
      const target = mix && {
        mixId: preparedId,
        durationMs: mix.duration_ms,
        output,
        userId,
        sessionId: session.id,
      };
      return playMix(deps, target, revealAt);
    },
    [client, mix, origin, output, preparedId, publicKey, session.id, userId],
  );

  const stop = useCallback(() => {
    invoke("audio_stop").catch((failure: unknown) => open.current && setError(errorText(failure)));
  }, [setError]);

  const schedule = useCallback(() => scheduleReveal(client, session.id), [client, session.id]);

  // Status poll: one request at a time, every 100 ms while a mix is prepared.
  useEffect(() => {
    if (!desktop || !preparedId) return;
    let inFlight = false;
    const timer = setInterval(() => {
      if (inFlight) return;
      inFlight = true;
      invoke<EngineStatus>("audio_status")
        .then(
          (answer) => {
            if (!open.current) return;
            setStatus(answer);
            setAudioBusy(answer.running);
            if (answer.error) setError(answer.error);
          },
          (failure: unknown) => open.current && setError(errorText(failure)),
        )
        .finally(() => {
          inFlight = false;
        });
    }, statusPollMs);
    return () => clearInterval(timer);
  }, [desktop, preparedId, setError]);

  // Joining: each reveal time is acted on once, whatever comes of it.
  const revealReady = me?.reveal_ready ?? false;
  useEffect(() => {
    const revealAt = revealToJoin({
      prepared: preparedId !== "",
      revealReady,
      revealAt: session.reveal_at,
      lastActedOn: lastActedOn.current,
    });
    if (!revealAt) return;
    lastActedOn.current = revealAt;
    play(revealAt).catch((failure: unknown) => open.current && setError(errorText(failure)));
    // play changes with the output choice; only these three start a reveal.
  }, [preparedId, revealReady, session.reveal_at]);

  return { outputs, output, setOutput, preparedId, status, sync, preparePath, prepare, play, stop, schedule };
}

export type RevealPlayerState = ReturnType<typeof useRevealPlayer>;
