// The mark of a song without a separated voice, with the reason as its description.
import { noSeparatedVoiceLabel, noSeparatedVoiceReason } from "./songVoice";

export function NoVoiceBadge() {
  return (
    <span className="pill song-voice" title={noSeparatedVoiceReason}>
      {noSeparatedVoiceLabel}
    </span>
  );
}
