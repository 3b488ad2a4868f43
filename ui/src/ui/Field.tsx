// A labelled input, with an optional hint that describes it and its German check message.
import { useId, type InputHTMLAttributes } from "react";
import { FieldMessage } from "./FieldMessage";
import { useValidityMessage } from "./useValidityMessage";

export interface FieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "id" | "onChange"> {
  label: string;
  value: string;
  onValue(value: string): void;
  hint?: string | undefined;
}

export function Field({ label, value, onValue, hint, ...input }: FieldProps) {
  const id = useId();
  const hintId = useId();
  const check = useValidityMessage();
  const described = [hint ? hintId : "", check.message ? check.messageId : ""].filter(Boolean).join(" ");
  return (
    <div className="field">
      <label htmlFor={id}>{label}</label>
      <input
        {...input}
        {...check.controlProps}
        id={id}
        value={value}
        aria-describedby={described || undefined}
        onChange={(event) => {
          onValue(event.target.value);
          check.recheck(event.target);
        }}
      />
      {hint && (
        <p id={hintId} className="hint">
          {hint}
        </p>
      )}
      <FieldMessage id={check.messageId} message={check.message} />
    </div>
  );
}
