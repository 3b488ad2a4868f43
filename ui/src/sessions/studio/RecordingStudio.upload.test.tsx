// Upload and select with the transfer itself replaced: what the studio does around it.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { initialAppFields, useAppState } from "../../app/appState";
import { chart, line } from "../../charts/chartFixture";
import type { ResumableUpload } from "../../lib/resumableUpload";
import { UploadAbort, uploadPausedText } from "../../lib/uploadErrors";
import { FakeNative, FakeStudioBackend } from "./fakeStudio.test-support";
import { renderStudio as render } from "./renderStudio.test-support";

interface Started {
  args: unknown[];
  progress(percent: number): void;
  finish(): void;
  cancelled: boolean;
}

const started: Started[] = [];

vi.mock("../../lib/resumableUpload", () => ({
  startResumableUpload: (...args: unknown[]): ResumableUpload => {
    let settle!: { resolve: () => void; reject: (error: Error) => void };
    const completion = new Promise<void>((resolve, reject) => {
      settle = { resolve, reject };
    });
    const entry: Started = {
      args,
      progress: args[6] as (percent: number) => void,
      finish: () => settle.resolve(),
      cancelled: false,
    };
    started.push(entry);
    return {
      completion,
      cancel: () => {
        entry.cancelled = true;
        settle.reject(new UploadAbort(uploadPausedText));
      },
    };
  },
}));

let native: FakeNative;
let backend: FakeStudioBackend;

beforeEach(() => {
  started.length = 0;
  useAppState.setState({ ...initialAppFields });
  native = new FakeNative();
  native.install();
  native.takes = [
    { id: "t1", lineId: "l1", durationSamples: 48_000, songStartSample: -96_000, latencyOffsetSamples: 0 },
  ];
  backend = new FakeStudioBackend();
  backend.registration = { upload_complete: false, storage_path: "g/s/me/t1.wav" };
});

afterEach(() => {
  cleanup();
  FakeNative.uninstall();
});

const renderStudio = () =>
  render(backend, {
    session: { id: "s1", song_id: "song-1" },
    me: { part: "P1", finished: false },
    chart: chart([line("l1", 1000, 2000, { text: "la" })]),
  });

const procedures = () => backend.calls.filter((call) => call.kind === "rpc").map((call) => call.name);

it("a paused upload stops before completing; pressing again registers again and finishes with the selection", async () => {
  renderStudio();
  fireEvent.click(await screen.findByRole("button", { name: "Hochladen & auswählen" }));
  await waitFor(() => expect(started).toHaveLength(1));
  const [client, server, bucket, path, file, suffix] = started[0]?.args ?? [];
  expect([bucket, path, suffix]).toEqual(["takes", "g/s/me/t1.wav", "t1"]);
  expect(client).toBe(backend);
  expect(server).toEqual({ url: "https://api.example.org", key: "k" });
  expect([(file as File).name, (file as File).type, (file as File).size]).toEqual(["t1.wav", "audio/wav", 6]);
  expect(useAppState.getState().audioBusy).toBe(true);
  started[0]?.progress(40);
  await waitFor(() =>
    expect(screen.getByRole("progressbar", { name: "Upload" })).toHaveProperty("value", 40),
  );
  // Pausing is allowed while everything else is locked.
  expect(screen.getByRole("button", { name: "Anhören" })).toHaveProperty("disabled", true);
  fireEvent.click(screen.getByRole("button", { name: "Upload pausieren" }));
  expect((await screen.findByRole("alert")).textContent).toBe(uploadPausedText);
  expect(screen.queryByRole("progressbar")).toBeNull();
  expect(useAppState.getState().audioBusy).toBe(false);
  expect(procedures()).toEqual(["register_take"]);

  fireEvent.click(screen.getByRole("button", { name: "Hochladen & auswählen" }));
  await waitFor(() => expect(started).toHaveLength(2));
  backend.serverTakes = [
    {
      id: "t1",
      line_id: "l1",
      storage_path: "g/s/me/t1.wav",
      selected: true,
      upload_complete: true,
      attempt: 1,
    },
  ];
  started[1]?.finish();
  await screen.findByText("Take hochgeladen und für den Mix ausgewählt.");
  expect(procedures()).toEqual(["register_take", "register_take", "complete_take_upload", "select_take"]);
  expect(screen.getByText("1.0 s · Für den Mix ausgewählt")).toBeTruthy();
  expect(useAppState.getState().audioBusy).toBe(false);
});

it("closing the studio during an upload cancels it and releases the app without a message", async () => {
  const { unmount } = renderStudio();
  fireEvent.click(await screen.findByRole("button", { name: "Hochladen & auswählen" }));
  await waitFor(() => expect(useAppState.getState().audioBusy).toBe(true));
  await waitFor(() => expect(started).toHaveLength(1));
  unmount();
  expect(started[0]?.cancelled).toBe(true);
  expect(useAppState.getState().audioBusy).toBe(false);
  await Promise.resolve();
  expect(procedures()).toEqual(["register_take"]);
});

it("a registration that answers after the studio closed starts no upload and leaves the app free", async () => {
  let register!: () => void;
  const answerRpc = backend.rpc.bind(backend);
  backend.rpc = (name, args) =>
    name === "register_take"
      ? new Promise((resolve) => (register = () => resolve(answerRpc(name, args))))
      : answerRpc(name, args);
  const { unmount } = renderStudio();
  fireEvent.click(await screen.findByRole("button", { name: "Hochladen & auswählen" }));
  await waitFor(() => expect(register).toBeTypeOf("function"));
  unmount();
  register();
  await new Promise((resolve) => setTimeout(resolve, 0));
  expect(started).toHaveLength(0);
  expect(useAppState.getState().audioBusy).toBe(false);
});
