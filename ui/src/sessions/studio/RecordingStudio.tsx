// "Dein kleines Studio": where a player records their lines, picks takes and hands in their voice.
import { Mic } from "lucide-react";
import { useEffect, useId, useMemo, useRef } from "react";
import { useBackend } from "../../app/BackendContext";
import type { Chart } from "../../charts/chartTypes";
import { describedBy, DisabledReason } from "../../ui/DisabledReason";
import { linesOfPart } from "../roster";
import type { PlayerRow, SessionRow } from "../sessionTypes";
import { AudioReadiness } from "./AudioReadiness";
import { DeviceChoices } from "./DeviceChoices";
import { LevelAndCalibration } from "./LevelAndCalibration";
import { OffsetAndGuide } from "./OffsetAndGuide";
import { PlacedMessages } from "./PlacedMessages";
import { RecordControls } from "./RecordControls";
import { HandInSummary } from "./HandInSummary";
import { RunStage } from "./RunStage";
import { Stage } from "./Stage";
import { Suggestions } from "./Suggestions";
import { handInHint } from "./studioMessages";
import "./studio.css";
import { TakeList } from "./TakeList";
import { canHandIn, linesCovered } from "./takeRules";
import { useRecordingStudio } from "./useRecordingStudio";

export const browserNotice = "Aufnahmen funktionieren in der installierten Lyrafold-App für Mac und Windows.";

export interface RecordingStudioProps {
  session: Pick<SessionRow, "id" | "song_id">;
  me: Pick<PlayerRow, "part" | "finished">;
  chart: Chart;
}

export function RecordingStudio({ session, me, chart }: RecordingStudioProps) {
  const { client, connection, user } = useBackend();
  const myLines = useMemo(() => linesOfPart(chart, me.part), [chart, me.part]);
  const studio = useRecordingStudio({
    client,
    server: connection,
    userId: user.id,
    sessionId: session.id,
    songId: session.song_id,
    myLines,
    referencePitch: chart.referencePitch,
  });
  const stage = studio.stage;
  const takesView = useRef<HTMLDivElement>(null);
  const staged = useRef(false);
  // When the stage steps back, the new takes are what the singer wants to see.
  useEffect(() => {
    if (staged.current && !stage) takesView.current?.scrollIntoView?.({ block: "start" });
    staged.current = stage !== null;
  }, [stage]);
  const covered = linesCovered(myLines, studio.serverTakes);
  const handInReady = !studio.locked && canHandIn(myLines, studio.serverTakes, me.finished);
  const handInReasonId = useId();
  const handInReason = handInHint(myLines, studio.serverTakes, me.finished);
  return (
    <section className="card studio" aria-labelledby="studio-title">
      <h3 id="studio-title">
        <Mic aria-hidden="true" size={18} />
        Dein kleines Studio
      </h3>
      <p className="subtitle">
        {me.part} · {covered} von {myLines.length} Zeilen ausgewählt{me.finished ? " · Abgegeben" : ""}
      </p>
      <PlacedMessages studio={studio} at="general" />
      {studio.desktop && stage ? (
        <RunStage
          run={stage}
          live={studio.live}
          phase={studio.status.phase}
          part={me.part}
          onStop={studio.stopRun}
        />
      ) : studio.desktop ? (
        <>
          <DeviceChoices studio={studio} />
          <LevelAndCalibration studio={studio} />
          <OffsetAndGuide studio={studio} />
          <AudioReadiness studio={studio} />
          <Stage
            myLines={myLines}
            current={studio.current}
            running={studio.status.running}
            phase={studio.status.phase}
            live={studio.live}
            part={me.part}
          />
          <RecordControls studio={studio} myLines={myLines} />
          <div ref={takesView} className="studio-take-area">
            <TakeList studio={studio} />
            <Suggestions studio={studio} myLines={myLines} />
            <PlacedMessages studio={studio} at="takes" />
          </div>
        </>
      ) : (
        <p className="hint">{browserNotice}</p>
      )}
      {studio.desktop && !stage && <HandInSummary studio={studio} myLines={myLines} />}
      <button
        type="button"
        className="button primary"
        disabled={!handInReady}
        aria-describedby={describedBy(handInReasonId, handInReason)}
        onClick={() => void studio.handIn()}
      >
        Meine Stimme abgeben
      </button>
      <DisabledReason id={handInReasonId} reason={handInReason} />
      <PlacedMessages studio={studio} at="handIn" />
    </section>
  );
}
