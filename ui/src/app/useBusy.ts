// A screen's own busy flag, error and notice with its wrapper (see runBusy). Results that arrive
// after the screen has gone are dropped.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { runBusy } from "./busy";

export interface Busy {
  busy: boolean;
  error: string;
  notice: string;
  setError(error: string): void;
  setNotice(notice: string): void;
  clearMessages(): void;
  run(action: () => Promise<void> | void): Promise<boolean>;
}

export function useBusy(): Busy {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const run = useCallback((action: () => Promise<void> | void) => {
    const onlyWhileMounted =
      <T>(set: (value: T) => void) =>
      (value: T) => {
        if (mounted.current) set(value);
      };
    return runBusy(
      {
        setBusy: onlyWhileMounted(setBusy),
        setError: onlyWhileMounted(setError),
        setNotice: onlyWhileMounted(setNotice),
      },
      action,
    );
  }, []);
  const clearMessages = useCallback(() => {
    setError("");
    setNotice("");
  }, []);
  return useMemo(
    () => ({ busy, error, notice, setError, setNotice, clearMessages, run }),
    [busy, error, notice, clearMessages, run],
  );
}
