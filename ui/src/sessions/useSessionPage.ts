// The data of the sessions screen for the band and session it shows: the ordered load with its
// sequence number, the change feed and the 15 s timer, and the session chart.
import type { SupabaseClient } from "@supabase/supabase-js";
import { useCallback, useEffect, useRef, useState } from "react";
import { useAppState } from "../app/appState";
import { errorText } from "../app/errorText";
import {
  issueReads,
  pageData,
  readSessionChart,
  type SessionChart,
  type SessionPageData,
} from "./sessionData";
import { connectingText, sessionsReloadMs, watchSessions } from "./sessionFeed";

const emptyData: SessionPageData = { sessions: [], songs: [], players: [], handedIn: new Map() };

export interface SessionPage {
  data: SessionPageData;
  loading: boolean;
  connection: string;
  chart: SessionChart | null;
  /** One load; rejects with the first failed read. A dropped (stale) load resolves quietly. */
  load(): Promise<void>;
}

export function useSessionPage(
  client: SupabaseClient,
  band: string,
  session: string,
  setError: (text: string) => void,
): SessionPage {
  const [data, setData] = useState<SessionPageData>(emptyData);
  const [loading, setLoading] = useState(band !== "");
  const [connection, setConnection] = useState(connectingText);
  const [chart, setChart] = useState<SessionChart | null>(null);
  const sequence = useRef(0);
  const shown = useRef({ band, session });
  // The rows the shown data was made from: a reload that finds them unchanged leaves the page
  // (and the studio inside it) as it is.
  const shownRows = useRef("");

  const load = useCallback(async () => {
    const before = useAppState.getState();
    const { band, session } = shown.current;
    // A late call from an earlier band or session.
    if (!before.groupId || before.groupId !== band || before.sessionId !== session) return;
    const mine = ++sequence.current;
    const reads = await issueReads(client, band, session);
    const after = useAppState.getState();
    if (sequence.current !== mine || after.groupId !== band || after.sessionId !== session) return;
    const rows = JSON.stringify(reads);
    if (rows !== shownRows.current) {
      const next = pageData(reads);
      shownRows.current = rows;
      setData(next);
    }
    setLoading(false);
  }, [client]);

  useEffect(() => {
    shown.current = { band, session };
    setLoading(band !== "");
    setData(emptyData);
    shownRows.current = "";
    setConnection(connectingText);
    if (!band) return;
    const loadShowingErrors = () => {
      load().catch((failure: unknown) => {
        setError(errorText(failure));
        setLoading(false);
      });
    };
    loadShowingErrors();
    const stop = watchSessions(client, band, session, { change: loadShowingErrors, status: setConnection });
    const timer = setInterval(loadShowingErrors, sessionsReloadMs);
    return () => {
      stop();
      sequence.current += 1;
      clearInterval(timer);
    };
  }, [client, band, session, load, setError]);

  useEffect(() => {
    setChart(null);
    if (!session) return;
    let current = true;
    readSessionChart(client, session).then(
      (loaded) => {
        if (current) setChart(loaded);
      },
      (failure: unknown) => {
        if (current) setError(errorText(failure));
      },
    );
    return () => {
      current = false;
    };
  }, [client, session, setError]);

  return { data, loading, connection, chart, load };
}
