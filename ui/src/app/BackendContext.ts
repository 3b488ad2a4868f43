// What every signed-in screen reaches through useBackend(): the client of the current server
// connection, the connection itself and the signed-in user's session.
import type { Session, User } from "@supabase/supabase-js";
import { createContext, useContext } from "react";
import type { BackendClient } from "../lib/backendClient";
import type { ServerConnection } from "./serverConnection";

export interface Backend {
  client: BackendClient;
  connection: ServerConnection;
  session: Session;
  user: User;
}

export const BackendContext = createContext<Backend | null>(null);

// Only screens shown to a signed-in user call this; the root renders them only then.
export function useBackend(): Backend {
  const backend = useContext(BackendContext);
  if (!backend) throw new Error("useBackend: kein angemeldeter Benutzer.");
  return backend;
}
