// The latency offset field: loaded for each device pair, saved only on request.
import { useCallback, useEffect, useState } from "react";
import { isSavableOffset, loadOffset } from "./latencyOffset";

export interface LatencyOffset {
  /** The field's text; the offset is its number. */
  text: string;
  value: number;
  savable: boolean;
  setText(text: string): void;
  setValue(value: number): void;
  save(): void;
}

function fieldNumber(text: string): number {
  return text.trim() === "" ? Number.NaN : Number(text);
}

export function useLatencyOffset(key: string): LatencyOffset {
  const [text, setText] = useState("0");
  useEffect(() => {
    setText(String(loadOffset(window.localStorage, key)));
  }, [key]);
  const value = fieldNumber(text);
  const save = useCallback(() => window.localStorage.setItem(key, String(value)), [key, value]);
  const setValue = useCallback((next: number) => setText(String(next)), []);
  return { text, value, savable: isSavableOffset(value), setText, setValue, save };
}
