// Stand-ins for the studio's two sides: the native bridge at its `invoke` boundary and the
// backend client. Both record every call; answers come from plain fields a test changes.
import type { SupabaseClient } from "@supabase/supabase-js";
import type { SongStems } from "./studioBackend";
import type { AudioDevices, AudioStatus, LocalTake, ServerTake } from "./studioTypes";
import { idleStatus } from "./studioTypes";

export interface NativeCall {
  name: string;
  args: Record<string, unknown>;
}

export class FakeNative {
  readonly calls: NativeCall[] = [];
  status: AudioStatus = { ...idleStatus, phase: "" };
  devices: AudioDevices = {
    defaultInput: "Mic",
    defaultOutput: "Phones",
    inputs: ["Mic", "USB"],
    outputs: ["Phones"],
  };
  takes: LocalTake[] = [];
  /** While set, `audio_status` answers only when the test calls it. */
  heldStatus: ((status: AudioStatus) => void)[] | null = null;
  failures: Record<string, string> = {};
  /** The studio's status watchers while the bridge pushes (see `install`). */
  readonly watchers = new Set<{ onStatus(status: unknown): void; onFailure(failure: unknown): void }>();
  private prepared = 0;

  /** `pushing`: the bridge pushes the status (as the shell's does) instead of being asked. */
  install({ pushing = false } = {}) {
    window.__LYRAFOLD_DESKTOP__ = true;
    window.__LYRAFOLD__ = {
      invoke: (name, args = {}) => this.invoke(name, args),
      destroyWindow: () => Promise.resolve(),
      ...(pushing && {
        watchStatus: (onStatus: (status: unknown) => void, onFailure: (failure: unknown) => void) => {
          const watcher = { onStatus, onFailure };
          this.watchers.add(watcher);
          queueMicrotask(() => onStatus(this.status));
          return () => this.watchers.delete(watcher);
        },
      }),
    };
  }

  /** Pushes `status` (or a failure) to every watcher. */
  push(status: AudioStatus | { failure: string }) {
    if ("failure" in status) this.watchers.forEach((w) => w.onFailure(status.failure));
    else {
      this.status = status;
      this.watchers.forEach((w) => w.onStatus(status));
    }
  }

  static uninstall() {
    delete window.__LYRAFOLD_DESKTOP__;
    delete window.__LYRAFOLD__;
  }

  named(name: string): NativeCall[] {
    return this.calls.filter((call) => call.name === name);
  }

  private invoke(name: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ name, args });
    const failure = this.failures[name];
    if (failure !== undefined) return Promise.reject(failure);
    switch (name) {
      case "audio_status":
        if (this.heldStatus) return new Promise((resolve) => this.heldStatus?.push(resolve));
        return Promise.resolve(this.status);
      case "audio_devices":
        return Promise.resolve(this.devices);
      case "audio_takes":
        return Promise.resolve(this.takes);
      case "audio_prepare":
        this.prepared += 1;
        return Promise.resolve(`audio-${this.prepared}`);
      case "audio_read_take":
        return Promise.resolve(new Uint8Array([82, 73, 70, 70, 0, 0]).buffer);
      default:
        return Promise.resolve(null);
    }
  }
}

export interface BackendCall {
  kind: "rpc" | "remove" | "sign" | "read";
  name: string;
  args: unknown;
}

export class FakeStudioBackend {
  readonly calls: BackendCall[] = [];
  serverTakes: ServerTake[] = [];
  song: SongStems = { instrumental_path: "g/s/instrumental.flac", vocals_path: "g/s/vocals.flac" };
  registration = { upload_complete: true, storage_path: "takes/path.wav" };
  failures: Record<string, string> = {};

  asClient(): SupabaseClient {
    return this as unknown as SupabaseClient;
  }

  private answer(call: BackendCall, data: unknown) {
    this.calls.push(call);
    const failure = this.failures[call.name];
    return Promise.resolve(failure ? { data: null, error: { message: failure } } : { data, error: null });
  }

  from(table: string) {
    const query = {
      select: () => query,
      eq: () => query,
      order: () => query,
      single: () => this.answer({ kind: "read", name: table, args: null }, this.song),
      then: <T>(done: (answer: unknown) => T) =>
        this.answer({ kind: "read", name: table, args: null }, this.serverTakes).then(done),
    };
    return query;
  }

  rpc(name: string, args: Record<string, unknown>) {
    return this.answer({ kind: "rpc", name, args }, name === "register_take" ? this.registration : null);
  }

  get storage() {
    return {
      from: (bucket: string) => ({
        createSignedUrl: (path: string, seconds: number) =>
          this.answer(
            { kind: "sign", name: `${bucket}:sign`, args: [path, seconds] },
            {
              signedUrl: `https://api.example.org/storage/v1/object/sign/${bucket}/${path}?token=t`,
            },
          ),
        remove: (paths: string[]) =>
          this.answer({ kind: "remove", name: `${bucket}:remove`, args: paths }, []),
      }),
    };
  }
}
