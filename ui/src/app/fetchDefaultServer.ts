// The default configuration document of the build's default server origin.
import { defaultServerOrigin } from "./defaultServer";
import { checkServerConnection, type ServerConnection } from "./serverConnection";

export const unreachableError =
  "Lyrafold ist gerade nicht erreichbar. Bitte die Verbindung prüfen und erneut versuchen.";
export const invalidAnswerError = "Die Serverantwort ist ungültig.";
export const missingConnectionError = "Die Serververbindung fehlt.";

export const requestTimeoutMs = 8000;
const maxDocumentLength = 16384;

export async function fetchDefaultServer(
  origin: string = defaultServerOrigin,
  timeoutMs: number = requestTimeoutMs,
): Promise<ServerConnection> {
  // No cookies, no cache, no redirect followed: a redirect answer is no success.
  const response = await fetch(`${origin}/app-config.json`, {
    credentials: "omit",
    cache: "no-store",
    redirect: "manual",
    signal: AbortSignal.timeout(timeoutMs),
  });
  if (!response.ok) throw new Error(unreachableError);
  const text = await response.text();
  if (text.length > maxDocumentLength) throw new Error(invalidAnswerError);
  const document: unknown = JSON.parse(text);
  if (typeof document !== "object" || document === null) throw new Error(invalidAnswerError);
  const { url, key } = document as Record<string, unknown>;
  if (url !== origin || typeof key !== "string") throw new Error(invalidAnswerError);
  const connection = checkServerConnection(url, key);
  if (!connection) throw new Error(missingConnectionError);
  return connection;
}
