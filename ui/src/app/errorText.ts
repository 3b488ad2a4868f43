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

export const timeoutErrorText = "Der Server hat nicht rechtzeitig geantwortet. Bitte versuche es erneut.";
export const unreadableAnswerText =
  "Die Antwort des Servers ließ sich nicht lesen. Bitte versuche es erneut.";
export const invalidAddressText = "Die Serveradresse ist keine gültige Adresse. Bitte prüfe sie.";

const networkMessage = /^(failed to fetch|networkerror|load failed|fetch failed)/i;
// The table and procedure client reports a failed request as a plain object whose message starts
// with the name of the fetch failure.
const wrappedNetworkMessage =
  /^(typeerror|fetcherror): (failed to fetch|networkerror|load failed|fetch failed)/i;

function member(value: object, name: string): unknown {
  return (value as Record<string, unknown>)[name];
}

// A request that never reached the server, as the web view, the auth client (which wraps it in
// its own error) or the storage client (which keeps it as the original error) reports it.
function isNetworkFailure(failure: unknown, depth = 0): boolean {
  if (typeof failure !== "object" || failure === null || depth > 3) return false;
  const message = String(member(failure, "message"));
  if (failure instanceof TypeError && networkMessage.test(message)) return true;
  if (member(failure, "name") === "AuthRetryableFetchError" && networkMessage.test(message)) return true;
  if (wrappedNetworkMessage.test(message)) return true;
  return (
    isNetworkFailure(member(failure, "originalError"), depth + 1) ||
    isNetworkFailure(member(failure, "cause"), depth + 1)
  );
}

// Failures of the web view itself (time-outs, the JSON and URL parsers) speak English.
function webViewText(failure: object): string | null {
  const name = member(failure, "name");
  if (name === "TimeoutError") return timeoutErrorText;
  if (failure instanceof SyntaxError) return unreadableAnswerText;
  if (failure instanceof TypeError && /invalid url/i.test(String(member(failure, "message"))))
    return invalidAddressText;
  return null;
}

export function errorText(failure: unknown): string {
  try {
    if (typeof failure === "string") return failure;
    if (typeof failure !== "object" || failure === null) return fallbackErrorText;
    const code = member(failure, "code");
    if (typeof code === "string" && Object.hasOwn(authCodeTexts, code)) return authCodeTexts[code] as string;
    if (isNetworkFailure(failure)) return networkErrorText;
    const own = webViewText(failure);
    if (own !== null) return own;
    const message = member(failure, "message");
    if (message !== undefined) return String(message);
    return fallbackErrorText;
  } catch {
    return fallbackErrorText;
  }
}
