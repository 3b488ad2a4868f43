// errorText: every failure the interface shows becomes one German sentence.
export const fallbackErrorText = "Das hat nicht geklappt. Bitte erneut versuchen.";
export const networkErrorText =
  "Die Verbindung zum Server fehlt. Prüfe dein Internet und versuche es erneut.";

// The backend's authentication codes; tables and procedures word their own messages.
const authCodeTexts: Readonly<Record<string, string>> = {
  invalid_credentials: "E-Mail oder Passwort stimmen nicht. Bitte prüfe beide Angaben.",
  user_already_exists: "Für diese E-Mail gibt es schon ein Konto. Bitte melde dich an.",
  over_request_rate_limit: "Zu viele Versuche. Bitte warte kurz und versuche es erneut.",
  over_email_send_rate_limit: "Zu viele Versuche. Bitte warte kurz und versuche es erneut.",
};

const networkMessage = /^(failed to fetch|networkerror|load failed|fetch failed)/i;

function member(value: object, name: string): unknown {
  return (value as Record<string, unknown>)[name];
}

export function errorText(failure: unknown): string {
  try {
    if (typeof failure === "string") return failure;
    if (typeof failure !== "object" || failure === null) return fallbackErrorText;
    const code = member(failure, "code");
    if (typeof code === "string" && Object.hasOwn(authCodeTexts, code)) return authCodeTexts[code] as string;
    const message = member(failure, "message");
    if (failure instanceof TypeError && networkMessage.test(String(message))) return networkErrorText;
    if (message !== undefined) return String(message);
    return fallbackErrorText;
  } catch {
    return fallbackErrorText;
  }
}
