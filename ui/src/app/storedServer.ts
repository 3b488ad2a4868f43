// The server record in local storage: entered on the setup screen, or written from the default
// configuration (source "auto", never used at start: the default is fetched afresh each time).
import { checkServerConnection, type ServerConnection } from "./serverConnection";

export const storedServerKey = "lyrafold.server";

export interface StoredServerRecord {
  url: string;
  key: string;
  source?: "auto";
}

export function loadStoredServer(): ServerConnection | null {
  const text = localStorage.getItem(storedServerKey);
  if (text === null) return null;
  const record: unknown = JSON.parse(text);
  if (typeof record !== "object" || record === null) return null;
  const { url, key, source } = record as Record<string, unknown>;
  if (source === "auto") return null;
  return checkServerConnection(String(url), String(key));
}

// Start: any error in the record counts as no record (the record itself stays).
export function loadStoredServerOrNone(): ServerConnection | null {
  try {
    return loadStoredServer();
  } catch {
    return null;
  }
}

export function storeServer(connection: ServerConnection, source?: "auto"): void {
  const record: StoredServerRecord = source ? { ...connection, source } : { ...connection };
  localStorage.setItem(storedServerKey, JSON.stringify(record));
}
