// The rows the mix panel and the mix library read.

export interface MixRow {
  id: string;
  session_id: string;
  group_id: string;
  created_at: string;
  title: string;
  artist: string;
  duration_ms: number;
  wav_path: string;
  mp3_path: string;
  credits: Record<string, string[]>;
}

export interface MixJob {
  status: string;
  progress: number;
  error_message: string | null;
}

export interface MixSettings {
  preset: "clean" | "warm" | "party";
  autotune: boolean;
  strength: number;
  guide: boolean;
}

export const initialMixSettings: MixSettings = {
  preset: "clean",
  autotune: false,
  strength: 0.4,
  guide: false,
};

export const mixPresets: readonly { value: MixSettings["preset"]; label: string }[] = [
  { value: "clean", label: "Klar · dezente Dynamik" },
  { value: "warm", label: "Warm · kleiner Raum" },
  { value: "party", label: "Party · Chorus & Hall" },
];

export const mixesBucket = "mixes";
export const mixReloadMs = 15_000;
