import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { StatusLines } from "../ui/StatusLines";
import { useBusy } from "../app/useBusy";
import type { BackendClient } from "../lib/backendClient";
import { confirmationNotice, SignInPanel } from "./SignInPanel";

type AuthAnswer = { data: { session: unknown }; error: unknown };

function fakeClient(answer: () => Promise<AuthAnswer>) {
  const auth = { signUp: vi.fn(answer), signInWithPassword: vi.fn(answer) };
  return { auth, client: { auth } as unknown as BackendClient };
}

function Harness({ client }: { client: BackendClient }) {
  const root = useBusy();
  const [signUp, setSignUp] = useState(false);
  return (
    <>
      <StatusLines error={root.error} notice={root.notice} />
      <SignInPanel client={client} signUpMode={signUp} onSignUpModeChange={setSignUp} root={root} />
    </>
  );
}

const email = () => screen.getByLabelText("E-Mail") as HTMLInputElement;
const password = () => screen.getByLabelText("Passwort") as HTMLInputElement;
function submit(address: string, secret: string, button: string) {
  fireEvent.change(email(), { target: { value: address } });
  fireEvent.change(password(), { target: { value: secret } });
  fireEvent.submit(screen.getByRole("button", { name: button }));
}

afterEach(cleanup);

describe("sign-in panel", () => {
  it("sends the password untrimmed, is busy meanwhile and empties the form on success", async () => {
    let finish!: (answer: AuthAnswer) => void;
    const { auth, client } = fakeClient(() => new Promise((resolve) => (finish = resolve)));
    render(<Harness client={client} />);
    submit("a@x.de", " pass ", "Anmelden");
    expect(auth.signInWithPassword).toHaveBeenCalledWith({ email: "a@x.de", password: " pass " });
    const busyButton = screen.getByRole("button", { name: "Einen Moment …" }) as HTMLButtonElement;
    expect(busyButton.disabled).toBe(true);
    expect(
      (screen.getByRole("button", { name: "Neu hier? Konto erstellen" }) as HTMLButtonElement).disabled,
    ).toBe(true);
    finish({ data: { session: {} }, error: null });
    await waitFor(() => expect(email().value).toBe(""));
    expect(password().value).toBe("");
    expect((screen.getByRole("button", { name: "Anmelden" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it.each([
    [
      "an account that exists",
      { code: "user_already_exists", message: "User already registered" },
      "Für diese E-Mail gibt es schon ein Konto. Bitte melde dich an.",
    ],
    [
      "the backend's own password rule",
      { code: "weak_password", message: "Das Passwort ist zu schwach." },
      "Das Passwort ist zu schwach.",
    ],
    [
      "too many attempts",
      { code: "over_request_rate_limit", message: "rate" },
      "Zu viele Versuche. Bitte warte kurz und versuche es erneut.",
    ],
  ])("shows %s and keeps the form", async (_name, error, text) => {
    const { client } = fakeClient(async () => ({ data: { session: null }, error }));
    render(<Harness client={client} />);
    fireEvent.click(screen.getByRole("button", { name: "Neu hier? Konto erstellen" }));
    submit("a@x.de", "zwölf-zeichen!", "Konto erstellen");
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect(email().value).toBe("a@x.de");
  });

  it("a sign-up that waits for confirmation shows the notice; switching modes clears it", async () => {
    const { auth, client } = fakeClient(async () => ({ data: { session: null }, error: null }));
    render(<Harness client={client} />);
    fireEvent.click(screen.getByRole("button", { name: "Neu hier? Konto erstellen" }));
    expect(screen.getByRole("heading").textContent).toBe("Dein Platz in der Band.");
    submit("a@x.de", "zwölf-zeichen!", "Konto erstellen");
    expect(auth.signUp).toHaveBeenCalledTimes(1);
    expect((await screen.findByRole("status")).textContent).toBe(confirmationNotice);
    fireEvent.click(screen.getByRole("button", { name: "Schon dabei? Anmelden" }));
    expect(screen.queryByRole("status")).toBeNull();
    expect(screen.getByRole("heading").textContent).toBe("Schön, dass du mitsingst.");
  });

  it.each([
    ["sign-in", false, "1", "current-password", null],
    [
      "sign-up",
      true,
      "12",
      "new-password",
      "Mindestens 12 Zeichen. Nutze ein eigenes Passwort für Lyrafold.",
    ],
  ])("%s mode sets the password rules", (_name, signUp, minLength, autoComplete, hint) => {
    const { client } = fakeClient(async () => ({ data: { session: null }, error: null }));
    render(<Harness client={client} />);
    if (signUp) fireEvent.click(screen.getByRole("button", { name: "Neu hier? Konto erstellen" }));
    expect(password().minLength).toBe(Number(minLength));
    expect(password().maxLength).toBe(128);
    expect(password().autocomplete).toBe(autoComplete);
    expect(email().maxLength).toBe(254);
    const describedBy = password().getAttribute("aria-describedby");
    expect(describedBy ? document.getElementById(describedBy)?.textContent : null).toBe(hint);
  });
});
