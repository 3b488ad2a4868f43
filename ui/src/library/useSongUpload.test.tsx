import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialAppFields, useAppState } from "../app/appState";
import { useBusy } from "../app/useBusy";
import type { ResumableUpload } from "../lib/resumableUpload";
import { useSongUpload } from "./useSongUpload";

const started: { path: string; cancel: ReturnType<typeof vi.fn>; finish(): void; fail(e: Error): void }[] =
  [];

vi.mock("../lib/resumableUpload", () => ({
  startResumableUpload: (_c: unknown, _s: unknown, _b: string, path: string): ResumableUpload => {
    let finish!: () => void;
    let fail!: (e: Error) => void;
    const completion = new Promise<void>((resolve, reject) => {
      finish = resolve;
      fail = reject;
    });
    const cancel = vi.fn(() => fail(new Error("Upload pausiert. Dieselbe Datei später erneut auswählen.")));
    started.push({ path, cancel, finish, fail });
    return { completion, cancel };
  },
}));

function fakeClient() {
  const completes: (string | null)[] = ["Die Datei ist noch nicht vollständig hochgeladen.", null];
  return {
    rpc: vi.fn(async (name: string) => {
      if (name === "register_song")
        return { data: { id: "s1", original_path: "g/s1/original.wav" }, error: null };
      const message = completes.shift() ?? null;
      return { data: null, error: message ? { message } : null };
    }),
  };
}

function mount() {
  const client = fakeClient();
  const reload = vi.fn(async () => undefined);
  const backend = { client, connection: { url: "http://127.0.0.1:1", key: "k" } } as never;
  const hook = renderHook(() => {
    const library = useBusy();
    return { library, upload: useSongUpload(backend, "g", library, reload) };
  });
  return { ...hook, client, reload };
}

const wav = () => ({
  file: new File(["RIFF"], "Lied.wav", { type: "audio/wav" }),
  title: "",
  artist: "",
  language: "de",
});

beforeEach(() => {
  started.length = 0;
  useAppState.setState({ ...initialAppFields });
});
afterEach(cleanup);

describe("useSongUpload", () => {
  it("marks the upload for the close guard only while it runs, then shows the notice and reloads", async () => {
    const { result, reload } = mount();
    let done!: Promise<boolean>;
    act(() => {
      done = result.current.upload.submit(wav());
    });
    await waitFor(() => expect(started).toHaveLength(1));
    expect(result.current.upload.uploading).toBe(true);
    // Navigation and sign-out stay free: leaving the library pauses the upload.
    expect(useAppState.getState()).toMatchObject({ songUploading: true, audioBusy: false });
    await act(async () => {
      started[0]?.finish();
      expect(await done).toBe(true);
    });
    expect(result.current.library.notice).toBe("Song hochgeladen. Die Verarbeitung startet automatisch.");
    expect(reload).toHaveBeenCalledOnce();
    expect(result.current.upload.uploading).toBe(false);
    expect(useAppState.getState().songUploading).toBe(false);
  });

  it("pauses: cancels the transfer, shows the pause sentence and releases the app", async () => {
    const { result, client } = mount();
    let done!: Promise<boolean>;
    act(() => {
      done = result.current.upload.submit(wav());
    });
    await waitFor(() => expect(started).toHaveLength(1));
    await act(async () => {
      result.current.upload.pause();
      expect(await done).toBe(false);
    });
    expect(started[0]?.cancel).toHaveBeenCalledOnce();
    expect(result.current.library.error).toBe("Upload pausiert. Dieselbe Datei später erneut auswählen.");
    expect(client.rpc.mock.calls.map((c) => c[0])).toEqual(["register_song", "complete_song_upload"]);
    expect(useAppState.getState().songUploading).toBe(false);
  });

  it("closing the screen stops the upload silently and releases the app", async () => {
    const { result, unmount } = mount();
    act(() => void result.current.upload.submit(wav()));
    await waitFor(() => expect(started).toHaveLength(1));
    unmount();
    expect(started[0]?.cancel).toHaveBeenCalledOnce();
    expect(useAppState.getState().songUploading).toBe(false);
  });
});
