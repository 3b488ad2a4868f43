// The German check message of one form field: set when the form finds the field invalid (the
// web view's bubble is suppressed), updated while the user corrects it, gone once it is valid.
import { useCallback, useId, useState, type FormEvent } from "react";
import { validityMessage, type Checked } from "./validityMessage";

type Control = HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement;

export interface ValidityMessage {
  message: string;
  messageId: string;
  // Spread onto the control.
  controlProps: {
    onInvalid(event: FormEvent<Control>): void;
    "aria-invalid": true | undefined;
  };
  // Call with the control after every change.
  recheck(control: Control): void;
}

function asChecked(control: Control): Checked {
  return control as unknown as Checked;
}

export function useValidityMessage(): ValidityMessage {
  const [message, setMessage] = useState("");
  const messageId = useId();
  const onInvalid = useCallback((event: FormEvent<Control>) => {
    event.preventDefault();
    const control = event.currentTarget;
    setMessage(validityMessage(asChecked(control)));
    // The first invalid field of the form takes the focus, as the bubble would have.
    if (control.form?.querySelector(":invalid") === control) control.focus();
  }, []);
  const recheck = useCallback(
    (control: Control) => setMessage((shown) => (shown ? validityMessage(asChecked(control)) : "")),
    [],
  );
  return {
    message,
    messageId,
    controlProps: { onInvalid, "aria-invalid": message ? true : undefined },
    recheck,
  };
}
