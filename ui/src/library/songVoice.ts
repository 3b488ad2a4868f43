// A mono upload gives no separated voice: its instrumental still carries the singing, and there
// is no original voice to hear as a guide or to mix in quietly.

export const noSeparatedVoiceLabel = "Keine getrennte Stimme";
export const noSeparatedVoiceReason = "Dieser Song hat keine getrennte Originalstimme.";

/** Whether processing stored a vocal stem beside the instrumental. */
export function hasSeparatedVoice(song: { vocals_path?: string | null }): boolean {
  return Boolean(song.vocals_path);
}
