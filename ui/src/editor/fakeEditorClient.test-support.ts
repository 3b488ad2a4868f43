// A backend client stand-in for the editor: one song row, an optional saved edit, stored files
// by bucket and path, and save_chart answered by the test.
import type { BackendClient } from "../lib/backendClient";
import type { Chart } from "../charts/chartTypes";
import type { EditorSongRow } from "./loadChartForEditing";

type Answer<T> = { data: T; error: null } | { data: null; error: { message: string } };

export interface SaveCall {
  p_song: string;
  p_version: number;
  p_chart: Chart;
}

export class FakeEditorClient {
  song: EditorSongRow = {
    id: "song-1",
    title: "Lied",
    chart_path: "band/song-1/chart.json",
    chart_version: 1,
    instrumental_path: "band/song-1/instrumental.wav",
    duration_ms: 10_000,
  };
  edit: { chart: unknown; version: number } | null = null;
  readonly files = new Map<string, Blob>();
  readonly saves: SaveCall[] = [];
  saveAnswer: () => Promise<Answer<number>> = async () => ({
    data: this.song.chart_version + 1,
    error: null,
  });
  failSongRead = "";

  asClient(): BackendClient {
    return this as unknown as BackendClient;
  }

  store(bucket: string, path: string, content: unknown) {
    const text = typeof content === "string" ? content : JSON.stringify(content);
    this.files.set(`${bucket}:${path}`, new Blob([text]));
  }

  from(table: string) {
    const query = {
      select: () => query,
      eq: () => query,
      single: async (): Promise<Answer<EditorSongRow>> =>
        this.failSongRead
          ? { data: null, error: { message: this.failSongRead } }
          : { data: this.song, error: null },
      maybeSingle: async () => ({ data: table === "chart_edits" ? this.edit : null, error: null }),
    };
    return query;
  }

  get storage() {
    return {
      from: (bucket: string) => ({
        createSignedUrl: async (path: string) => ({
          data: { signedUrl: `https://api.example.org/storage/v1/object/sign/${bucket}/${path}?token=t` },
          error: null,
        }),
        download: async (path: string): Promise<Answer<Blob>> => {
          const file = this.files.get(`${bucket}:${path}`);
          return file ? { data: file, error: null } : { data: null, error: { message: "Object not found" } };
        },
      }),
    };
  }

  async rpc(name: string, args: SaveCall): Promise<Answer<number>> {
    if (name !== "save_chart") throw new Error(`unexpected procedure ${name}`);
    this.saves.push(args);
    return this.saveAnswer();
  }
}
