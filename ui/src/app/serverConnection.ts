// Which backend the interface talks to, and the check every address and key passes first.
export interface ServerConnection {
  url: string;
  key: string;
}

export const httpsRequiredError = "Supabase benötigt eine HTTPS-Adresse (lokal auch HTTP).";
export const publicKeyRequiredError =
  "Nur einen öffentlichen Publishable- oder Anon-Key verwenden. Service-Keys gehören ausschließlich auf den Server.";

// The prefix the backend service gives its publishable keys.
const publishableKeyPrefix = "sb_publishable_";

const loopbackHosts = new Set(["localhost", "127.0.0.1"]);

function addressAllowed(url: URL): boolean {
  if (url.username !== "" || url.password !== "") return false;
  if (url.search !== "" || url.hash !== "" || url.pathname !== "/") return false;
  if (url.protocol === "https:") return true;
  return url.protocol === "http:" && loopbackHosts.has(url.hostname);
}

function base64UrlDecode(segment: string): string {
  const base64 = segment.replaceAll("-", "+").replaceAll("_", "/");
  const padded = base64 + "=".repeat((4 - (base64.length % 4)) % 4);
  const binary = atob(padded);
  const bytes = Uint8Array.from(binary, (char) => char.charCodeAt(0));
  return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
}

// A service key must never reach the app: only publishable keys and anon JWTs pass.
export function isPublicKey(key: string): boolean {
  if (key.startsWith(publishableKeyPrefix)) return true;
  const segments = key.split(".");
  if (segments.length !== 3) return false;
  try {
    const payload: unknown = JSON.parse(base64UrlDecode(segments[1] as string));
    return typeof payload === "object" && payload !== null && (payload as { role?: unknown }).role === "anon";
  } catch {
    return false;
  }
}

// None when both are empty; throws the German reason when either is unusable.
export function checkServerConnection(address: string, key: string): ServerConnection | null {
  if (address === "" && key === "") return null;
  const url = new URL(address);
  if (!addressAllowed(url)) throw new Error(httpsRequiredError);
  if (!isPublicKey(key)) throw new Error(publicKeyRequiredError);
  return { url: url.origin, key };
}
