// The backend client of one server connection. The session lives in memory only: a restart or a
// new connection means signing in again, and nothing is ever read from the page address.
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import type { ServerConnection } from "../app/serverConnection";

export type BackendClient = SupabaseClient;

export function createBackendClient(connection: ServerConnection): BackendClient {
  return createClient(connection.url, connection.key, {
    auth: { persistSession: false, autoRefreshToken: true, detectSessionInUrl: false },
  });
}
