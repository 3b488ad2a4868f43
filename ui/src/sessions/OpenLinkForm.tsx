// "Schon eingeladen?": opens a session from a pasted link or id (not through the action wrapper).
import { useId, useState, type FormEvent } from "react";
import { FieldMessage } from "../ui/FieldMessage";
import { useValidityMessage } from "../ui/useValidityMessage";
import { invalidSessionLinkError, parseSessionLink } from "./sessionLink";

export interface OpenLinkFormProps {
  onOpen(sessionId: string): void;
  onInvalid(text: string): void;
}

export function OpenLinkForm({ onOpen, onInvalid }: OpenLinkFormProps) {
  const id = useId();
  const [text, setText] = useState("");
  const check = useValidityMessage();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const session = parseSessionLink(text);
    if (session === null) onInvalid(invalidSessionLinkError);
    else onOpen(session);
  };
  return (
    <section className="card" aria-labelledby={`${id}-title`}>
      <h3 id={`${id}-title`}>Schon eingeladen?</h3>
      <p>Öffne eine Runde deiner ausgewählten Band.</p>
      <form className="form" onSubmit={submit}>
        <div className="field">
          <label htmlFor={`${id}-link`}>Session-Link</label>
          <input
            id={`${id}-link`}
            required
            {...check.controlProps}
            aria-describedby={check.message ? check.messageId : undefined}
            autoComplete="off"
            placeholder="https://…/#session=…"
            value={text}
            onChange={(e) => {
              setText(e.target.value);
              check.recheck(e.target);
            }}
          />
          <FieldMessage id={check.messageId} message={check.message} />
        </div>
        <button type="submit" className="button secondary">
          Session öffnen
        </button>
      </form>
    </section>
  );
}
