// How the mix library writes a mix's length and date.

export function formatDuration(durationMs: number): string {
  const minutes = Math.floor(durationMs / 60_000);
  const seconds = Math.floor(durationMs / 1000) % 60;
  return `${minutes}:${String(seconds).padStart(2, "0")}`;
}

const germanDate = new Intl.DateTimeFormat("de-DE");

// The local calendar day, as the de-DE locale writes it (2.3.2026).
export function formatMixDate(createdAt: string): string {
  return germanDate.format(new Date(createdAt));
}
