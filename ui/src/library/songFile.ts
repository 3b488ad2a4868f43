// The chosen audio file: its type and size check and the title it suggests.
export const songFileText = "Bitte MP3, FLAC, M4A oder WAV bis 250 MB auswählen.";
export const maxSongBytes = 262_144_000;
const songExtensions = ["mp3", "wav", "flac", "m4a"] as const;
export type SongExtension = (typeof songExtensions)[number];

function extensionOf(name: string): string {
  return name.slice(name.lastIndexOf(".") + 1).toLowerCase();
}

export function checkSongFile(file: Pick<File, "name" | "size">): SongExtension {
  const extension = extensionOf(file.name);
  const known = songExtensions.find((e) => e === extension);
  if (!known || file.size < 1 || file.size > maxSongBytes) throw new Error(songFileText);
  return known;
}

/** The file name without its last extension: the title when the field is left empty. */
export function titleFromFileName(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? name : name.slice(0, dot);
}
