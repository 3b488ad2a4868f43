// The 100 ms `audio_status` poll: one request in flight at a time, answers after close dropped.
import { useEffect, useRef } from "react";
import { audioStatus } from "./studioNative";
import type { AudioStatus } from "./studioTypes";

export const pollMs = 100;

export interface PollHandlers {
  answer(status: AudioStatus): void;
  failure(failure: unknown): void;
}

export function useStatusPoll(enabled: boolean, handlers: PollHandlers) {
  const latest = useRef(handlers);
  latest.current = handlers;

  useEffect(() => {
    if (!enabled) return;
    let open = true;
    let waiting = false;
    const tick = () => {
      // Ticks that fall due while an answer is outstanding are skipped, not queued.
      if (waiting) return;
      waiting = true;
      audioStatus()
        .then(
          (status) => {
            if (open) latest.current.answer(status);
          },
          (failure: unknown) => {
            if (open) latest.current.failure(failure);
          },
        )
        .finally(() => {
          waiting = false;
        });
    };
    const timer = setInterval(tick, pollMs);
    return () => {
      open = false;
      clearInterval(timer);
    };
  }, [enabled]);
}
