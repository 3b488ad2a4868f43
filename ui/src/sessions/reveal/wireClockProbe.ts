// Server clock probes stamped beside the wire. The page's resource timing tells when the request
// was handed to the loader and when its answer had fully arrived, both noted by the web view's
// loading machinery on the monotonic clock. Stamps taken by this thread around the call would
// also hold the client library's work and every task that runs before the answer's promise does.
import {
  estimateServerClock,
  readServerClock,
  serverMillis,
  type ClockProbe,
  type ServerClockEstimate,
} from "./serverClock";

export const clockCallPath = "/rest/v1/rpc/server_clock";
// How long to wait for the loader's timing entry before the thread's own stamps stand in.
const entryWaitMs = 100;
const entryPollMs = 10;

interface WireEntry {
  name: string;
  startTime: number;
  responseEnd: number;
}

export interface WireClockProbe {
  probe: ClockProbe;
  close(): void;
}

export function wireClockProbe(
  call: () => Promise<unknown>,
  now: () => number = () => performance.now(),
): WireClockProbe {
  const entries: WireEntry[] = [];
  const observer =
    typeof PerformanceObserver === "function"
      ? new PerformanceObserver((list) => {
          for (const entry of list.getEntries() as unknown as WireEntry[])
            if (entry.name.includes(clockCallPath)) entries.push(entry);
        })
      : null;
  observer?.observe({ type: "resource" });

  // The entry of the call made between `before` and `after`, taken out of the list.
  const takeEntry = (before: number, after: number): WireEntry | undefined => {
    const index = entries.findIndex(
      (e) => e.startTime >= before && e.responseEnd >= e.startTime && e.responseEnd <= after,
    );
    return index < 0 ? undefined : entries.splice(index, 1)[0];
  };

  const probe: ClockProbe = async () => {
    const before = now();
    const answer = await call();
    const after = now();
    let entry = takeEntry(before, after);
    while (!entry && observer && now() - after < entryWaitMs) {
      await new Promise((resolve) => setTimeout(resolve, entryPollMs));
      entry = takeEntry(before, after);
    }
    const server = serverMillis(answer);
    return entry
      ? { sent: entry.startTime, received: entry.responseEnd, server }
      : { sent: before, received: after, server };
  };
  return { probe, close: () => observer?.disconnect() };
}

// A whole reading of the server clock through probes stamped beside the wire.
export async function measureServerClock(
  call: () => Promise<unknown>,
  sleep: (ms: number) => Promise<void>,
): Promise<ServerClockEstimate> {
  const wire = wireClockProbe(call);
  try {
    return estimateServerClock(await readServerClock(wire.probe, sleep));
  } finally {
    wire.close();
  }
}
