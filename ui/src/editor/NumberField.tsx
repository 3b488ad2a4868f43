// A number input that keeps its own text while typing and commits on leaving or on Enter (the
// focus stays). Only a changed value is committed; an empty text commits NaN so the edit's
// validation can refuse it. Afterwards the field shows the current value again.
import { useEffect, useId, useState, type KeyboardEvent } from "react";

export interface NumberFieldProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  disabled?: boolean;
  onCommit(value: number): void;
}

export function NumberField({ label, value, min, max, step, disabled, onCommit }: NumberFieldProps) {
  const id = useId();
  const [text, setText] = useState(String(value));
  useEffect(() => setText(String(value)), [value]);
  const commit = () => {
    const next = text.trim() === "" ? Number.NaN : Number(text);
    if (!Object.is(next, value)) onCommit(next);
    setText(String(value));
  };
  const commitOnEnter = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    commit();
  };
  return (
    <div className="field number-field">
      <label htmlFor={id}>{label}</label>
      <input
        id={id}
        type="number"
        inputMode="numeric"
        value={text}
        min={min}
        max={max}
        step={step}
        disabled={disabled}
        onChange={(event) => setText(event.target.value)}
        onBlur={commit}
        onKeyDown={commitOnEnter}
      />
    </div>
  );
}
