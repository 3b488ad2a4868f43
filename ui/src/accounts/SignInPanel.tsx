// Sign in or sign up with e-mail and password, through the root's busy wrapper.
import { useId, useState, type FormEvent } from "react";
import type { Busy } from "../app/useBusy";
import type { BackendClient } from "../lib/backendClient";
import { Field } from "../ui/Field";

export const confirmationNotice =
  "Konto angelegt. Bestätige gegebenenfalls die E-Mail oder wende dich an den Gruppenhost.";

export interface SignInPanelProps {
  client: BackendClient;
  signUpMode: boolean;
  onSignUpModeChange(signUp: boolean): void;
  root: Busy;
}

export function SignInPanel({ client, signUpMode, onSignUpModeChange, root }: SignInPanelProps) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const titleId = useId();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void root.run(async () => {
      // Sent exactly as typed: neither field is trimmed.
      if (signUpMode) {
        const { data, error } = await client.auth.signUp({ email, password });
        if (error) throw error;
        if (!data.session) root.setNotice(confirmationNotice);
      } else {
        const { error } = await client.auth.signInWithPassword({ email, password });
        if (error) throw error;
      }
      setEmail("");
      setPassword("");
    });
  };

  const switchMode = () => {
    onSignUpModeChange(!signUpMode);
    root.clearMessages();
  };

  return (
    <form className="form" aria-labelledby={titleId} onSubmit={submit}>
      <h2 id={titleId}>{signUpMode ? "Dein Platz in der Band." : "Schön, dass du mitsingst."}</h2>
      <Field
        label="E-Mail"
        type="email"
        required
        maxLength={254}
        autoComplete="email"
        value={email}
        onValue={setEmail}
      />
      <Field
        label="Passwort"
        type="password"
        required
        minLength={signUpMode ? 12 : 1}
        maxLength={128}
        autoComplete={signUpMode ? "new-password" : "current-password"}
        hint={signUpMode ? "Mindestens 12 Zeichen. Nutze ein eigenes Passwort für Lyrafold." : undefined}
        value={password}
        onValue={setPassword}
      />
      <button type="submit" className="button primary" disabled={root.busy}>
        {root.busy ? "Einen Moment …" : signUpMode ? "Konto erstellen" : "Anmelden"}
      </button>
      <button type="button" className="text-button" disabled={root.busy} onClick={switchMode}>
        {signUpMode ? "Schon dabei? Anmelden" : "Neu hier? Konto erstellen"}
      </button>
    </form>
  );
}
