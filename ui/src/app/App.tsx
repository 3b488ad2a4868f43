// The root: frame, server connection, session, and the screen of the current page.
import { useCallback, useMemo, useRef, useState } from "react";
import { EntryScreen } from "../accounts/EntryScreen";
import { useAppState } from "./appState";
import { BackendContext, type Backend } from "./BackendContext";
import { CloseGuardDialog } from "./CloseGuardDialog";
import { Footer } from "./Footer";
import { Header } from "./Header";
import { HelpDialog } from "./HelpDialog";
import { MainContent } from "./MainContent";
import { OfflineBanner } from "./OfflineBanner";
import { pageHeading } from "./pageHeading";
import type { RuntimeInfo } from "./runtimeInfo";
import { desktopConnectionError, runtimeLabel } from "./runtimeLabel";
import { SetupScreen } from "./SetupScreen";
import { Sidebar } from "./Sidebar";
import { useAuthSession } from "./useAuthSession";
import { useBusy } from "./useBusy";
import { useCloseGuard } from "./useCloseGuard";
import { useRuntimeCheck } from "./useRuntimeCheck";
import { useServerConnection } from "./useServerConnection";
import { askConfirm } from "../ui/confirmQuestion";
import { ConfirmDialog } from "../ui/ConfirmDialog";
import { StatusLines } from "../ui/StatusLines";

export const audioBusyNotice = "Audio oder Upload läuft. Zum Wechseln bitte zuerst beenden.";
export const discardAndSignOutQuestion = "Ungespeicherte Chart-Änderungen verwerfen und abmelden?";
export const finishAudioFirstError = "Bitte zuerst die Aufnahme oder den Upload beenden.";

export interface AppProps {
  runtimeCheck: Promise<RuntimeInfo> | null;
}

export function App({ runtimeCheck }: AppProps) {
  const check = useRuntimeCheck(runtimeCheck);
  const root = useBusy();
  const server = useServerConnection();
  const { session, setSession } = useAuthSession(server.client);
  const page = useAppState((state) => state.page);
  const audioBusy = useAppState((state) => state.audioBusy);
  const [helpOpen, setHelpOpen] = useState(false);
  const [signUpMode, setSignUpMode] = useState(false);
  const helpButtonRef = useRef<HTMLButtonElement>(null);
  const guard = useCloseGuard(root.setError);

  const backend = useMemo<Backend | null>(
    () =>
      server.client && server.connection && session
        ? { client: server.client, connection: server.connection, session, user: session.user }
        : null,
    [server.client, server.connection, session],
  );

  const signOut = useCallback(() => {
    void root.run(async () => {
      const state = useAppState.getState();
      if (state.editorDirty && !(await askConfirm(discardAndSignOutQuestion))) return;
      if (state.audioBusy) throw finishAudioFirstError;
      if (server.client) {
        const { error } = await server.client.auth.signOut();
        if (error) throw error;
      }
      setSession(null);
      state.startClean();
    });
  }, [root, server.client, setSession]);

  const connectManual = useCallback(
    (address: string, key: string) => void root.run(() => server.connectManual(address, key, root.setNotice)),
    [root, server],
  );

  const heading = pageHeading(page, backend !== null);
  return (
    <div className="frame">
      <Header
        runtimeLabel={runtimeLabel(check)}
        signedIn={backend !== null}
        rootBusy={root.busy}
        helpButtonRef={helpButtonRef}
        onHelp={() => setHelpOpen(true)}
        onSignOut={signOut}
        onSetup={() => useAppState.getState().setPage("setup")}
      />
      <OfflineBanner />
      <div className="body">
        <Sidebar email={backend ? (backend.user.email ?? "") : null} />
        <main className="main">
          {audioBusy && (
            <p role="status" className="busy-notice">
              {audioBusyNotice}
            </p>
          )}
          <div className="page-heading">
            <h1>{heading.heading}</h1>
            <p className="subtitle">{heading.subtitle}</p>
          </div>
          {check.state === "failed" && (
            <p role="alert" className="alert">
              {desktopConnectionError}
            </p>
          )}
          <StatusLines error={root.error} notice={root.notice} />
          <BackendContext.Provider value={backend}>
            <MainContent
              signedIn={backend !== null}
              setup={
                <SetupScreen
                  key={server.connection ? `${server.connection.url} ${server.connection.key}` : "none"}
                  connection={server.connection}
                  fetchingDefault={server.fetchingDefault}
                  connectionError={server.connectionError}
                  rootBusy={root.busy}
                  onConnectDefault={() => void server.connectDefault()}
                  onConnectManual={connectManual}
                />
              }
              entry={
                <EntryScreen
                  client={server.client}
                  fetchingDefault={server.fetchingDefault}
                  connectionError={server.connectionError}
                  onConnectDefault={() => void server.connectDefault()}
                  signUpMode={signUpMode}
                  onSignUpModeChange={setSignUpMode}
                  root={root}
                />
              }
            />
          </BackendContext.Provider>
        </main>
      </div>
      <Footer />
      {helpOpen && <HelpDialog opener={helpButtonRef} onClose={() => setHelpOpen(false)} />}
      {guard.asking && <CloseGuardDialog onStay={guard.stay} onClose={guard.closeAnyway} />}
      <ConfirmDialog />
    </div>
  );
}
