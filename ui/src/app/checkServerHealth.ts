// The manual connection's reachability test: the auth health address with the entered key.
import { requestTimeoutMs } from "./fetchDefaultServer";
import type { ServerConnection } from "./serverConnection";

export const serverUnreachableError = "Server nicht erreichbar. Adresse und Schlüssel prüfen.";

export async function checkServerHealth(connection: ServerConnection): Promise<void> {
  const response = await fetch(`${connection.url}/auth/v1/health`, {
    headers: { apikey: connection.key },
    signal: AbortSignal.timeout(requestTimeoutMs),
  });
  if (!response.ok) throw new Error(serverUnreachableError);
}
