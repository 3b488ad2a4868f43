// The root's server connection: the stored record or the default configuration at start, the
// default and the manual connection, and one backend client per adopted connection.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { createBackendClient, type BackendClient } from "../lib/backendClient";
import { useAppState } from "./appState";
import { checkServerHealth } from "./checkServerHealth";
import { errorText } from "./errorText";
import { fetchDefaultServer } from "./fetchDefaultServer";
import { checkServerConnection, type ServerConnection } from "./serverConnection";
import { loadStoredServerOrNone, storeServer } from "./storedServer";

export const startUnreachableError =
  "Lyrafold ist gerade nicht erreichbar. Prüfe deine Verbindung oder richte einen eigenen Server ein.";
export const addressAndKeyMissingError = "Bitte Serveradresse und öffentlichen Schlüssel eingeben.";
export const serverConnectedNotice = "Server verbunden. Du kannst dich jetzt anmelden.";

export interface ServerConnectionState {
  connection: ServerConnection | null;
  client: BackendClient | null;
  fetchingDefault: boolean;
  connectionError: string;
  connectDefault(): Promise<void>;
  // The manual connection; run it through the root's busy wrapper (it throws its failure).
  connectManual(address: string, key: string, setNotice: (notice: string) => void): Promise<void>;
}

export function useServerConnection(): ServerConnectionState {
  const [connection, setConnection] = useState<ServerConnection | null>(loadStoredServerOrNone);
  const [fetchingDefault, setFetchingDefault] = useState(connection === null);
  const [connectionError, setConnectionError] = useState("");
  const alive = useRef(true);
  // Each connection attempt (the start fetch, the button, the form) takes a number; only the
  // newest may write, so a late default answer never replaces a server connected by hand.
  const attempt = useRef(0);
  const current = (mine: number) => alive.current && attempt.current === mine;

  // Every adopted connection, even one with equal values, gets a client of its own.
  const client = useMemo(() => (connection ? createBackendClient(connection) : null), [connection]);
  const clientRef = useRef(client);
  clientRef.current = client;
  useEffect(() => {
    if (!client) return;
    return () => {
      void client.auth.stopAutoRefresh();
      void client.removeAllChannels();
    };
  }, [client]);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  // Start: without a usable stored record, fetch the default configuration once.
  const startFetch = useRef(connection === null);
  useEffect(() => {
    if (!startFetch.current) return;
    startFetch.current = false;
    const mine = ++attempt.current;
    fetchDefaultServer().then(
      (fetched) => {
        if (!current(mine)) return;
        storeServer(fetched, "auto");
        setConnection(fetched);
        setConnectionError("");
        setFetchingDefault(false);
      },
      () => {
        if (!current(mine)) return;
        setConnectionError(startUnreachableError);
        setFetchingDefault(false);
      },
    );
  }, []);

  const connectDefault = useCallback(async () => {
    const mine = ++attempt.current;
    setFetchingDefault(true);
    setConnectionError("");
    try {
      const fetched = await fetchDefaultServer();
      if (!current(mine)) return;
      storeServer(fetched, "auto");
      setConnection(fetched);
      useAppState.getState().setPage("library");
    } catch (failure) {
      if (current(mine)) setConnectionError(errorText(failure));
    } finally {
      if (current(mine)) setFetchingDefault(false);
    }
  }, []);

  const connectManual = useCallback(
    async (address: string, key: string, setNotice: (notice: string) => void) => {
      const mine = ++attempt.current;
      setFetchingDefault(false);
      setConnectionError("");
      const checked = checkServerConnection(address, key);
      if (!checked) throw new Error(addressAndKeyMissingError);
      await checkServerHealth(checked);
      await clientRef.current?.auth.signOut().catch(() => undefined);
      if (!current(mine)) return;
      storeServer(checked);
      setConnection(checked);
      setNotice(serverConnectedNotice);
      useAppState.getState().setPage("library");
    },
    [],
  );

  return { connection, client, fetchingDefault, connectionError, connectDefault, connectManual };
}
