// The studio's state and actions: devices, the engine poll, prepared audio, takes and uploads.
import type { SupabaseClient } from "@supabase/supabase-js";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useAppState } from "../../app/appState";
import { askConfirm } from "../../ui/confirmQuestion";
import { errorText } from "../../app/errorText";
import type { Line, ReferencePitch } from "../../charts/chartTypes";
import { hasSeparatedVoice } from "../../library/songVoice";
import { isDesktopApp } from "../../lib/native";
import { startResumableUpload, type ResumableUpload, type UploadServer } from "../../lib/resumableUpload";
import { UploadAbort, uploadPausedText } from "../../lib/uploadErrors";
import { latencyKey } from "./latencyOffset";
import { createLiveStatus } from "./liveStatus";
import {
  forgetRun,
  isStillGoing,
  pageRunStorage,
  recallRun,
  rememberedStage,
  rememberRun,
  runKey,
} from "./runMemory";
import type { RunRange } from "./runStage";
import { startRequest } from "./startRequest";
import { finishRecording, readServerTakes } from "./studioBackend";
import { runEndNotice, runPlace, takePlace, type Place } from "./studioMessages";
import { audioDevices, audioRelease, audioStart, audioStop, audioTakes } from "./studioNative";
import {
  idleStatus,
  noDevices,
  type AudioStatus,
  type LocalTake,
  type ServerTake,
  type StudioMode,
} from "./studioTypes";
import { currentLine } from "./takeRules";
import { takesToAdopt } from "./takeScores";
import { deleteTake, prepareStems, uploadAndSelect, type TransferContext } from "./takeTransfer";
import { useLatencyOffset } from "./useLatencyOffset";
import { sameSettledStatus, type SettledStatus } from "./sameStatus";
import { useStatusPoll } from "./useStatusPoll";
import { useStudioMessages } from "./useStudioMessages";

export const desktopNeededText = "Bitte die installierte Desktop-App öffnen.";
export const devicesReloadedText = "Geräte aktualisiert. Bei einem Wechsel erneut kalibrieren.";
export const offsetSavedText = "Offset für diese Geräte gespeichert.";
export const takeSelectedText = "Take hochgeladen und für den Mix ausgewählt.";
export const handedInText = "Deine Stimme ist abgegeben. Der Host kann den Mix starten.";
export const deleteQuestion = "Diesen Versuch löschen?";
export function suggestionsAdoptedText(count: number): string {
  if (count === 0) return "Jede Zeile mit Vorschlag hat schon deine Auswahl.";
  return count === 1
    ? "Ein Vorschlag wurde hochgeladen und ausgewählt."
    : `${count} Vorschläge wurden hochgeladen und ausgewählt.`;
}

export interface StudioInputs {
  client: SupabaseClient;
  server: UploadServer;
  userId: string;
  sessionId: string;
  songId: string;
  myLines: Line[];
  referencePitch?: ReferencePitch | undefined;
}

function holdApp(hold: boolean) {
  useAppState.getState().setAudioBusy(hold);
}

export function useRecordingStudio({
  client,
  server,
  userId,
  sessionId,
  songId,
  myLines,
  referencePitch,
}: StudioInputs) {
  const desktop = isDesktopApp();
  const messages = useStudioMessages();
  const { runAt, errorAt, noticeAt, engineErrorAt } = messages;
  const open = useRef(true);
  const [devices, setDevices] = useState(noDevices);
  const [chosenInput, setChosenInput] = useState("");
  const [chosenOutput, setChosenOutput] = useState("");
  const [headphones, setHeadphones] = useState(false);
  const [guideGain, setGuideGain] = useState(0);
  const latency = useLatencyOffset(latencyKey(chosenInput, chosenOutput, devices));
  // The page re-renders when the settled status changes; what moves with every push is `live`.
  const [status, setStatus] = useState<SettledStatus>(idleStatus);
  const [live] = useState(() => createLiveStatus(idleStatus));
  const settled = useRef<SettledStatus>(idleStatus);
  const wasRunning = useRef(false);
  const answered = useRef(false);
  // Whether the run going now was started by this studio, not before it opened.
  const startedHere = useRef(false);
  const runStorage = useMemo(pageRunStorage, []);
  const runMemoryKey = runKey(userId, sessionId);
  // The run this studio started last: its control, its mode and the loudest peak it reported.
  const lastRun = useRef<{ place: Place; mode: StudioMode | null; loudest: number }>({
    place: "general",
    mode: null,
    loudest: 0,
  });
  const [stems, setStems] = useState({ instrumental: "", guide: "" });
  // Known once the stems are read; until then nothing is claimed about the voice.
  const [voiceSeparated, setVoiceSeparated] = useState(true);
  const prepared = useRef<string[]>([]);
  const [localTakes, setLocalTakes] = useState<LocalTake[]>([]);
  const [serverTakes, setServerTakes] = useState<ServerTake[]>([]);
  const [selectedLineId, setSelectedLineId] = useState(myLines[0]?.id ?? "");
  // The range and lines of the recording this studio started last, for the stage.
  const [run, setRun] = useState<RunRange | null>(null);
  const [uploading, setUploading] = useState(false);
  const [progress, setProgress] = useState(0);
  const upload = useRef<ResumableUpload | null>(null);

  const context: TransferContext = useMemo(
    () => ({ client, server, userId, sessionId }),
    [client, server, userId, sessionId],
  );

  const refreshTakes = useCallback(async () => {
    const [local, remote] = await Promise.all([
      desktop ? audioTakes(userId, sessionId) : Promise.resolve([]),
      readServerTakes(client, sessionId, userId),
    ]);
    if (!open.current) return;
    setLocalTakes(local);
    setServerTakes(remote);
  }, [client, desktop, sessionId, userId]);

  const showFailure = useCallback(
    (failure: unknown, place: Place = "general") => {
      if (open.current) errorAt(errorText(failure), place);
    },
    [errorAt],
  );

  // Opening and closing.
  useEffect(() => {
    open.current = true;
    refreshTakes().catch((failure: unknown) => showFailure(failure));
    if (desktop) {
      audioDevices().then(
        (list) => {
          if (open.current) setDevices(list);
        },
        (failure: unknown) => showFailure(failure),
      );
    }
    const ids = prepared;
    return () => {
      open.current = false;
      upload.current?.cancel();
      upload.current = null;
      holdApp(false);
      if (!desktop) return;
      audioStop().catch(() => undefined);
      for (const id of ids.current) audioRelease(id).catch(() => undefined);
      ids.current = [];
    };
  }, [desktop, refreshTakes, showFailure]);

  const latencyOffset = latency.setValue;
  // A run that went on before this studio opened: its stage, and its end where it belongs.
  const adoptEarlierRun = (next: AudioStatus) => {
    const earlier = recallRun(runStorage, runMemoryKey);
    if (!earlier || !isStillGoing(earlier, next)) return;
    lastRun.current = { place: earlier.place, mode: earlier.mode, loudest: 0 };
    setRun(rememberedStage(earlier, myLines));
  };
  useStatusPoll(desktop, {
    answer(next) {
      live.set(next);
      // Compared here, not in a state updater: an updater can still re-render the studio once.
      if (!sameSettledStatus(settled.current, next)) {
        settled.current = next;
        setStatus(next);
      }
      holdApp(next.running || upload.current !== null);
      if (next.running && !wasRunning.current && !startedHere.current) adoptEarlierRun(next);
      if (!next.running && wasRunning.current) {
        forgetRun(runStorage, runMemoryKey);
        startedHere.current = false;
      } else if (!next.running && !answered.current && !startedHere.current) {
        // What is remembered ended while no studio watched.
        forgetRun(runStorage, runMemoryKey);
      }
      answered.current = true;
      const { place } = lastRun.current;
      // A run may end with some lines refused and the others' takes kept: its error then stands
      // beside the control that started it while the kept takes are listed as usual.
      engineErrorAt(next.error, place);
      if (next.running) lastRun.current.loudest = Math.max(lastRun.current.loudest, next.peak ?? 0);
      if (wasRunning.current && !next.running) {
        refreshTakes().catch((failure: unknown) => showFailure(failure, place));
        if (typeof next.latencyMs === "number") latencyOffset(next.latencyMs);
        const notice = runEndNotice(lastRun.current.mode, next, lastRun.current.loudest);
        if (notice) noticeAt(notice, place);
      }
      wasRunning.current = next.running;
    },
    failure: (failure) => showFailure(failure, wasRunning.current ? lastRun.current.place : "general"),
  });

  const current = currentLine(myLines, selectedLineId);

  const start = useCallback(
    (mode: StudioMode, options: { all?: boolean; take?: LocalTake } = {}) => {
      const place = runPlace(mode, options.take?.id);
      lastRun.current = { place, mode, loudest: 0 };
      engineErrorAt("", place);
      return runAt(place, async () => {
        if (!desktop) throw new Error(desktopNeededText);
        const lines = options.all ? myLines : current ? [current] : [];
        const settings = {
          devices,
          chosenInput,
          chosenOutput,
          guideGain,
          latencyMs: latency.value,
          userId,
          sessionId,
        };
        const request = startRequest(
          mode,
          lines,
          settings,
          { ...stems, take: options.take, referencePitch },
          (line) => myLines.findIndex((mine) => mine.id === line.id) + 1,
        );
        setRun(mode === "record" ? { startMs: request.startMs, endMs: request.endMs, lines } : null);
        startedHere.current = true;
        rememberRun(runStorage, runMemoryKey, {
          mode,
          place,
          startMs: request.startMs,
          endMs: request.endMs,
          lineIds: lines.map((line) => line.id),
        });
        holdApp(true);
        try {
          await audioStart(request);
        } catch (failure) {
          holdApp(false);
          startedHere.current = false;
          forgetRun(runStorage, runMemoryKey);
          throw failure;
        }
      });
    },
    [
      runAt,
      engineErrorAt,
      desktop,
      myLines,
      current,
      devices,
      chosenInput,
      chosenOutput,
      guideGain,
      latency.value,
      userId,
      sessionId,
      stems,
      referencePitch,
      runStorage,
      runMemoryKey,
    ],
  );

  const reloadDevices = () =>
    runAt("devices", async () => {
      const list = await audioDevices();
      if (!open.current) return;
      setDevices(list);
      noticeAt(devicesReloadedText, "devices");
    });

  const prepareAudio = () =>
    runAt("audio", () =>
      prepareStems(
        { ...context, songId },
        ({ kind, id }) => {
          if (!open.current) {
            audioRelease(id).catch(() => undefined);
            return false;
          }
          prepared.current.push(id);
          setStems((before) => ({ ...before, [kind]: id }));
          return true;
        },
        (read) => {
          if (open.current) setVoiceSeparated(hasSeparatedVoice(read));
        },
      ),
    );

  const transfer = (take: LocalTake) =>
    uploadAndSelect(context, take, {
      upload: (path, file) => {
        // The registration may answer after the studio closed: nobody could see or pause it then.
        if (!open.current) throw new UploadAbort(uploadPausedText);
        setProgress(0);
        return startResumableUpload(client, server, "takes", path, file, take.id, (percent) => {
          if (open.current) setProgress(percent);
        });
      },
      begin: (handle) => {
        upload.current = handle;
        holdApp(true);
        setUploading(true);
      },
      end: () => {
        upload.current = null;
        if (open.current) setUploading(false);
        holdApp(false);
      },
    });

  const uploadTake = (take: LocalTake) =>
    runAt(takePlace(take.id), async () => {
      await transfer(take);
      await refreshTakes();
      if (open.current) noticeAt(takeSelectedText, takePlace(take.id));
    });

  // One at a time, each read fresh: a pick made meanwhile is never replaced.
  const adoptSuggestions = () =>
    runAt("takes", async () => {
      const remote = await readServerTakes(client, sessionId, userId);
      const chosen = takesToAdopt(myLines, localTakes, remote);
      for (const take of chosen) {
        if (!open.current) return;
        await transfer(take);
      }
      await refreshTakes();
      if (open.current) noticeAt(suggestionsAdoptedText(chosen.length), "takes");
    });

  const removeLocalTake = (take: LocalTake) =>
    runAt(takePlace(take.id), async () => {
      if (!(await askConfirm(deleteQuestion, { confirmLabel: "Löschen", danger: true }))) return;
      await deleteTake(
        context,
        take,
        serverTakes.find((row) => row.id === take.id),
      );
      await refreshTakes();
    });

  const handIn = () =>
    runAt("handIn", async () => {
      await finishRecording(client, sessionId, latency.value);
      if (open.current) noticeAt(handedInText, "handIn");
    });

  const stopRun = useCallback(() => {
    audioStop().catch((failure: unknown) => showFailure(failure, lastRun.current.place));
  }, [showFailure]);

  const pauseUpload = () => upload.current?.cancel();

  const saveOffset = () => {
    latency.save();
    noticeAt(offsetSavedText, "offset");
  };

  return {
    desktop,
    busy: messages.busy,
    messages: messages.messages,
    locked: messages.busy || status.running,
    devices,
    chosenInput,
    setChosenInput,
    chosenOutput,
    setChosenOutput,
    headphones,
    setHeadphones,
    guideGain,
    setGuideGain,
    latency,
    status,
    live,
    stage: status.running ? run : null,
    stems,
    voiceSeparated,
    localTakes,
    serverTakes,
    current,
    setSelectedLineId,
    uploading,
    progress,
    start,
    reloadDevices,
    prepareAudio,
    uploadTake,
    adoptSuggestions,
    removeLocalTake,
    handIn,
    stopRun,
    pauseUpload,
    saveOffset,
  };
}

export type Studio = ReturnType<typeof useRecordingStudio>;
