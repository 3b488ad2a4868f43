import { describe, expect, it } from "vitest";
import type { ResumableUpload } from "../lib/resumableUpload";
import { songFileText } from "./songFile";
import { chooseFileText, uploadSong, type SongUploadForm, type SongUploadSteps } from "./songUpload";

const pauseText = "Upload pausiert. Dieselbe Datei später erneut auswählen.";
const notYet = { message: "Die Datei ist noch nicht vollständig hochgeladen." };

interface Script {
  register?: { data: unknown; error: unknown };
  completes?: unknown[]; // error (or null) of each complete_song_upload call, in order
  uploadOutcome?: Promise<void>;
  onDigest?: () => void;
}

function harness(script: Script = {}) {
  const calls: string[] = [];
  const rpcArgs: Record<string, unknown>[] = [];
  const tracked: (ResumableUpload | null)[] = [];
  const completes = [...(script.completes ?? [notYet, null])];
  const steps: SongUploadSteps = {
    rpc: async <T>(name: string, args: Record<string, unknown>) => {
      calls.push(name);
      rpcArgs.push(args);
      if (name === "register_song")
        return (script.register ?? {
          data: { id: "s1", original_path: "g/s1/original.mp3" },
          error: null,
        }) as { data: T | null; error: unknown };
      return { data: null, error: completes.shift() ?? null };
    },
    digest: async () => {
      calls.push("digest");
      script.onDigest?.();
      return "d".repeat(64);
    },
    upload: (path, _file, digest) => {
      calls.push(`upload ${path} ${digest.slice(0, 2)}`);
      return { completion: script.uploadOutcome ?? Promise.resolve(), cancel: () => undefined };
    },
    track: (u) => tracked.push(u),
  };
  return { calls, rpcArgs, tracked, steps };
}

function form(file: File | null, title = ""): SongUploadForm {
  return { file, title, artist: " Queen ", language: "en" };
}

const mp3 = new File(["abc"], "Live.at.home.MP3", { type: "audio/mpeg" });

describe("uploadSong", () => {
  it.each([
    ["no file", null, chooseFileText],
    ["an empty file", new File([], "a.mp3"), chooseFileText],
    ["a wrong type", new File(["x"], "a.ogg"), songFileText],
  ])("refuses %s before any request", async (_name, file, text) => {
    const h = harness();
    await expect(uploadSong("g", form(file), new AbortController().signal, h.steps)).rejects.toThrow(text);
    expect(h.calls).toEqual([]);
  });

  it("registers, finds the file missing once, uploads and completes", async () => {
    const h = harness();
    await uploadSong("g", form(mp3), new AbortController().signal, h.steps);
    expect(h.calls).toEqual([
      "digest",
      "register_song",
      "complete_song_upload",
      "upload g/s1/original.mp3 dd",
      "complete_song_upload",
    ]);
    expect(h.rpcArgs[0]).toEqual({
      p_group: "g",
      p_title: "Live.at.home",
      p_artist: "Queen",
      p_extension: "mp3",
      p_size: 3,
      p_digest: "d".repeat(64),
      p_language: "en",
    });
    expect(h.rpcArgs[2]).toEqual({ p_song: "s1" });
    expect(h.tracked.map((t) => t !== null)).toEqual([true, false]);
  });

  it("sends no data when the first completion succeeds", async () => {
    const h = harness({ completes: [null] });
    await uploadSong("g", form(mp3, "Eigener Titel"), new AbortController().signal, h.steps);
    expect(h.calls).toEqual(["digest", "register_song", "complete_song_upload"]);
    expect(h.rpcArgs[0]?.p_title).toBe("Eigener Titel");
  });

  it("stops with the pause text right after the digest, before registering", async () => {
    const pause = new AbortController();
    const h = harness({ onDigest: () => pause.abort(pauseText) });
    await expect(uploadSong("g", form(mp3), pause.signal, h.steps)).rejects.toBe(pauseText);
    expect(h.calls).toEqual(["digest"]);
  });

  it("ends with the upload's failure and does not complete", async () => {
    const h = harness({ uploadOutcome: Promise.reject(new Error(pauseText)) });
    await expect(uploadSong("g", form(mp3), new AbortController().signal, h.steps)).rejects.toThrow(
      pauseText,
    );
    expect(h.calls.filter((c) => c === "complete_song_upload")).toHaveLength(1);
    expect(h.tracked.at(-1)).toBeNull();
  });

  it.each([
    ["registration", { register: { data: null, error: { message: "Diesen Song gibt es schon." } } }],
    ["second completion", { completes: [notYet, { message: "Diesen Song gibt es schon." }] }],
  ])("passes the backend's refusal of the %s on", async (_name, script) => {
    const h = harness(script);
    await expect(uploadSong("g", form(mp3), new AbortController().signal, h.steps)).rejects.toEqual({
      message: "Diesen Song gibt es schon.",
    });
  });
});
