// Session links: the server origin + "/#session=" + the session id, or the bare id.
export const invalidSessionLinkError = "Bitte einen gültigen Session-Link oder eine Session-ID eingeben.";

// A UUID of versions 1 to 5 in the usual hyphenated form, either letter case.
const uuidPattern = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

export function sessionLink(serverUrl: string, sessionId: string): string {
  return `${serverUrl}/#session=${sessionId}`;
}

export function parseSessionLink(text: string): string | null {
  const trimmed = text.trim();
  if (uuidPattern.test(trimmed)) return trimmed;
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return null;
  }
  if (url.protocol !== "https:" && url.protocol !== "http:") return null;
  const id = new URLSearchParams(url.hash.slice(1)).get("session");
  return id !== null && uuidPattern.test(id) ? id : null;
}
