// The engine status for the studio: pushed by the shell on every change, or, where the bridge
// cannot push, the 100 ms `audio_status` poll with one request in flight at a time. Answers after
// close are dropped either way.
import { useEffect, useRef } from "react";
import { watchNativeStatus } from "../../lib/native";
import { audioStatus } from "./studioNative";
import type { AudioStatus } from "./studioTypes";

export const pollMs = 100;

export interface PollHandlers {
  answer(status: AudioStatus): void;
  failure(failure: unknown): void;
}

function poll(deliver: PollHandlers): () => void {
  let waiting = false;
  const tick = () => {
    // Ticks that fall due while an answer is outstanding are skipped, not queued.
    if (waiting) return;
    waiting = true;
    audioStatus()
      .then(
        (status) => deliver.answer(status),
        (failure: unknown) => deliver.failure(failure),
      )
      .finally(() => {
        waiting = false;
      });
  };
  const timer = setInterval(tick, pollMs);
  return () => clearInterval(timer);
}

export function useStatusPoll(enabled: boolean, handlers: PollHandlers) {
  const latest = useRef(handlers);
  latest.current = handlers;

  useEffect(() => {
    if (!enabled) return;
    let open = true;
    const deliver: PollHandlers = {
      answer: (status) => {
        if (open) latest.current.answer(status);
      },
      failure: (failure) => {
        if (open) latest.current.failure(failure);
      },
    };
    const stop = watchNativeStatus<AudioStatus>(deliver.answer, deliver.failure) ?? poll(deliver);
    return () => {
      open = false;
      stop();
    };
  }, [enabled]);
}
