// The studio's messages that belong beside one control: errors as alerts, results as status lines.
import { messagesAt, takesOfLine, type Place } from "./studioMessages";
import type { Studio } from "./useRecordingStudio";

export function PlacedMessages({ studio, at }: { studio: Studio; at: Place }) {
  const listed = takesOfLine(studio.localTakes, studio.current?.id).map((take) => take.id);
  return (
    <>
      {messagesAt(studio.messages, at, listed).map(({ kind, text }, index) => (
        <p key={index} role={kind} className={kind === "alert" ? "alert" : "notice"}>
          {text}
        </p>
      ))}
    </>
  );
}
