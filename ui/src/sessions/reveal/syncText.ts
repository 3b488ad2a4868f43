// How closely this machine meets the band's start, in words a singer reads at a glance.
import type { RevealSync } from "./playMix";

// Beyond this the band hears each other's starts apart.
export const tightStartMs = 20;

export interface SyncNote {
  text: string;
  slow: string | null;
}

export function syncNote(sync: RevealSync): SyncNote {
  const ms = Math.max(1, Math.ceil(sync.uncertaintyMs));
  return {
    text: `Synchron auf ± ${ms} ms`,
    slow:
      ms > tightStartMs
        ? `Deine Verbindung zum Server ist gerade zu langsam für einen genauen gemeinsamen Start. Du hörst den Song bis zu ${ms} ms früher oder später als die anderen.`
        : null,
  };
}
