// A backend and a native bridge for the mix panel's tests: reads come from rows the test sets,
// procedures answer at once (or with the error the test sets), native commands are recorded.
import type { EngineStatus } from "./audioTypes";
import { FakeBackendClient } from "../../testing/fakeBackendClient.test-support";
import type { MixJob, MixRow } from "./mixTypes";

export class FakeMixClient extends FakeBackendClient {
  job: MixJob | null = null;
  mixes: MixRow[] = [];
  failMixRead = "";
  rpcErrors: Record<string, string> = {};
  rpcCalls: { name: string; args: Record<string, unknown> }[] = [];
  signed: string[] = [];
  mixReads = 0;

  readonly auth = {
    getSession: async () => ({ data: { session: { access_token: "member-token" } }, error: null }),
  };

  constructor() {
    super();
    this.responder = (table, filters) => {
      if (table === "jobs") return this.job ?? null;
      if (table === "mixes") {
        this.mixReads += 1;
        return this.mixes.filter(
          (m) => m.session_id === filters.session_id || m.group_id === filters.group_id,
        );
      }
      return undefined;
    };
  }

  override from(table: string) {
    if (table === "mixes" && this.failMixRead) {
      const failure = { data: null, error: { message: this.failMixRead } };
      const query = {
        select: () => query,
        eq: () => query,
        order: () => query,
        limit: () => query,
        then: <T>(done: (answer: typeof failure) => T) => Promise.resolve(failure).then(done),
      };
      return query as unknown as ReturnType<FakeBackendClient["from"]>;
    }
    return super.from(table);
  }

  override rpc(name: string, args: Record<string, unknown> = {}) {
    this.rpcCalls.push({ name, args });
    const message = this.rpcErrors[name];
    if (message) return Promise.resolve({ data: null, error: { message } });
    return Promise.resolve({ data: null, error: null });
  }

  readonly storage = {
    from: (bucket: string) => ({
      createSignedUrl: async (path: string, expires: number) => {
        this.signed.push(`${bucket}/${path}@${expires}`);
        return {
          data: { signedUrl: `https://api.example.org/storage/v1/object/sign/${bucket}/${path}?token=t` },
          error: null,
        };
      },
    }),
  };
}

export interface NativeCall {
  name: string;
  args: Record<string, unknown>;
}

// Installs a desktop bridge; status() is what audio_status answers.
export function fakeDesktop(options: { outputs?: string[]; defaultOutput?: string | null } = {}) {
  const calls: NativeCall[] = [];
  let prepared = 0;
  const state = {
    status: { running: false, phase: "Bereit", positionMs: 0, error: "" } as EngineStatus,
    failures: {} as Record<string, string>,
  };
  window.__LYRAFOLD_DESKTOP__ = true;
  window.__LYRAFOLD__ = {
    invoke: async (name, args = {}) => {
      calls.push({ name, args });
      const failure = state.failures[name];
      if (failure) throw failure;
      switch (name) {
        case "audio_devices":
          return {
            defaultInput: null,
            defaultOutput: options.defaultOutput ?? null,
            inputs: [],
            outputs: options.outputs ?? [],
          };
        case "audio_prepare":
          prepared += 1;
          return `audio-${prepared}`;
        case "audio_status":
          return state.status;
        case "audio_clock":
          // The fake engine keeps this page's monotonic clock.
          return { monotonicMs: performance.now() };
        case "server_clock":
          // The server's clock is this machine's wall clock, read without delay.
          return {
            offsetMs: Date.now() - performance.now(),
            tripMs: 1,
            uncertaintyMs: 1,
            takenAtMs: performance.now(),
            probes: 16,
            connections: 1,
            spentMs: 700,
          };
        case "audio_export":
          return `/home/anna/Downloads/${String(args.title)}.${String(args.extension)}`;
        default:
          return null;
      }
    },
    destroyWindow: async () => undefined,
  };
  return {
    calls,
    state,
    named: (name: string) => calls.filter((c) => c.name === name),
    remove() {
      delete window.__LYRAFOLD_DESKTOP__;
      delete window.__LYRAFOLD__;
    },
  };
}
