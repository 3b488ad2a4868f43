// The studio's busy wrapper with placed messages: an action's error and notice show beside the
// control that started it; the engine's error of a run beside the control that started the run.
import { useCallback, useMemo, useRef, useState } from "react";
import { useBusy } from "../../app/useBusy";
import type { Place, StudioMessage } from "./studioMessages";

export function useStudioMessages() {
  const screen = useBusy();
  const { run, setError, setNotice } = screen;
  const [errorPlace, setErrorPlace] = useState<Place>("general");
  const [noticePlace, setNoticePlace] = useState<Place>("general");
  // Kept apart from the action's error: a run that refused some lines keeps saying so while the
  // singer uploads the takes it kept, and an upload's own failure must not be overwritten by it.
  const [engine, setEngine] = useState<{ text: string; place: Place }>({ text: "", place: "general" });
  // Every status sets it; compared before setting, so an unchanged status renders nothing.
  const shownEngine = useRef(engine);

  const runAt = useCallback(
    (place: Place, action: () => Promise<void> | void) => {
      setErrorPlace(place);
      setNoticePlace(place);
      return run(action);
    },
    [run],
  );

  const errorAt = useCallback(
    (text: string, place: Place) => {
      setErrorPlace(place);
      setError(text);
    },
    [setError],
  );

  const noticeAt = useCallback(
    (text: string, place: Place) => {
      setNoticePlace(place);
      setNotice(text);
    },
    [setNotice],
  );

  /** The status's `error`, shown on every poll while it lasts; empty text clears it. */
  const engineErrorAt = useCallback((text: string, place: Place) => {
    const before = shownEngine.current;
    if (before.text === text && before.place === place) return;
    shownEngine.current = { text, place };
    setEngine(shownEngine.current);
  }, []);

  const messages: StudioMessage[] = useMemo(
    () => [
      { kind: "alert", text: engine.text, place: engine.place },
      { kind: "alert", text: screen.error, place: errorPlace },
      { kind: "status", text: screen.notice, place: noticePlace },
    ],
    [engine, screen.error, errorPlace, screen.notice, noticePlace],
  );

  return { busy: screen.busy, messages, runAt, errorAt, noticeAt, engineErrorAt };
}

export type StudioMessages = ReturnType<typeof useStudioMessages>;
