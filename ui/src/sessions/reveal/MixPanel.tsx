// The session's mix: the host's settings while recording, the job's progress while mixing, then
// the reveal player with the downloads once the mix is loaded.
import { useCallback, useEffect, useState } from "react";
import { useAppState } from "../../app/appState";
import { useBackend } from "../../app/BackendContext";
import { errorText } from "../../app/errorText";
import { useBusy } from "../../app/useBusy";
import { invoke, isDesktopApp } from "../../lib/native";
import { askConfirm } from "../../ui/confirmQuestion";
import { StatusLines } from "../../ui/StatusLines";
import type { PlayerRow, SessionRow } from "../sessionTypes";
import { MixDownloads, type MixFormat } from "./MixDownloads";
import { MixProgress } from "./MixProgress";
import { MixSettingsForm } from "./MixSettingsForm";
import { retryMix, startMix } from "./mixActions";
import { initialMixSettings, type MixSettings } from "./mixTypes";
import { RevealPlayer } from "./RevealPlayer";
import "./reveal.css";
import type { StageLine } from "./stage";
import { useMixPanelData } from "./useMixPanelData";
import { useRevealPlayer } from "./useRevealPlayer";

export const partialMixQuestion =
  "Noch nicht alle Stimmen sind abgegeben. Jetzt nur die bereits ausgewählten Takes mischen? Weitere Uploads sind danach gesperrt.";
export const cancelMixQuestion = "Diesen fehlgeschlagenen Mix absagen? Die Takes bleiben erhalten.";
export const mixQueuedNotice = "Der Mix ist in der Warteschlange.";
export const mixSavedNote = "Dieser Mix ist automatisch in der Mix-Bibliothek eurer Band gespeichert.";

export interface MixPanelProps {
  session: SessionRow;
  players: PlayerRow[];
  lines: readonly StageLine[];
  // False for a song without a vocal stem: there is no original voice to mix in.
  voiceSeparated: boolean;
}

export function MixPanel({ session, players, lines, voiceSeparated }: MixPanelProps) {
  const { client, connection, user } = useBackend();
  const audioBusy = useAppState((state) => state.audioBusy);
  const panel = useBusy();
  const [settings, setSettings] = useState<MixSettings>(initialMixSettings);
  const data = useMixPanelData(client, session, panel.setError, errorText);
  const me = players.find((p) => p.user_id === user.id) ?? null;
  const isHost = session.host_id === user.id;
  const desktop = isDesktopApp();
  const player = useRevealPlayer({
    client,
    origin: connection.url,
    publicKey: connection.key,
    userId: user.id,
    session,
    me,
    mix: data.mix,
    desktop,
    setError: panel.setError,
    setNotice: panel.setNotice,
  });
  const { run, setNotice } = panel;
  // The queue notice describes the state right after starting; it goes once the session has moved on.
  useEffect(() => {
    if (session.status !== "recording" && panel.notice === mixQueuedNotice) setNotice("");
  }, [session.status, panel.notice, setNotice]);
  const act = useCallback(
    (action: () => Promise<unknown>) => void run(async () => void (await action())),
    [run],
  );

  // Asked before the busy wrapper, so the button keeps the focus the dialog hands back.
  const start = async () => {
    const partial = players.some((p) => !p.finished);
    if (partial && !(await askConfirm(partialMixQuestion, { confirmLabel: "Jetzt mischen" }))) return;
    act(async () => {
      await startMix(client, session.id, { ...settings, guide: settings.guide && voiceSeparated }, partial);
      setNotice(mixQueuedNotice);
    });
  };

  const download = (format: MixFormat) =>
    act(async () => {
      const mix = data.mix;
      if (!mix) return;
      const id =
        format === "wav"
          ? player.preparedId || (await player.preparePath(mix.wav_path))
          : await player.preparePath(mix.mp3_path);
      const path = await invoke<string>("audio_export", { id, extension: format, title: mix.title });
      setNotice(`Gespeichert: ${path}`);
    });

  const messages = <StatusLines error={panel.error} notice={panel.notice} />;

  if (session.status === "recording") {
    if (!isHost) return null;
    return (
      <section className="card mix-panel" aria-label="Mix">
        <MixSettingsForm
          settings={settings}
          onSettings={setSettings}
          voiceSeparated={voiceSeparated}
          busy={panel.busy}
          audioBusy={audioBusy}
          onStart={() => void start()}
        />
        {messages}
      </section>
    );
  }
  if (session.status === "mixing") {
    return (
      <section className="card mix-panel" aria-label="Mix">
        <MixProgress
          job={data.job}
          isHost={isHost}
          busy={panel.busy}
          onRetry={() =>
            act(async () => {
              await retryMix(client, session.id, false);
              await data.load();
            })
          }
          onCancel={() =>
            act(async () => {
              if (await askConfirm(cancelMixQuestion, { confirmLabel: "Mix absagen", danger: true }))
                await retryMix(client, session.id, true);
            })
          }
        />
        <StatusLines error={panel.error} notice="" />
      </section>
    );
  }
  if (data.mix) {
    return (
      <section className="card mix-panel" aria-label="Mix">
        <RevealPlayer
          mix={data.mix}
          lines={lines}
          players={players}
          me={me}
          isHost={isHost}
          desktop={desktop}
          busy={panel.busy}
          player={player}
          act={act}
          downloads={<MixDownloads busy={panel.busy} onDownload={download} />}
        />
        {messages}
        <p className="hint">{mixSavedNote}</p>
      </section>
    );
  }
  return (
    <section className="card mix-panel" aria-label="Mix">
      <p role="status" className="notice">
        {panel.error ? "Der Mix konnte nicht geladen werden." : "Fertigen Mix laden …"}
      </p>
      {panel.error && (
        <>
          <StatusLines error={panel.error} notice="" />
          <button
            type="button"
            className="button secondary"
            disabled={panel.busy}
            onClick={() => act(data.load)}
          >
            Erneut laden
          </button>
        </>
      )}
    </section>
  );
}
