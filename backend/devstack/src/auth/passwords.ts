// bcrypt on a small pool of worker threads: one hash takes tens of milliseconds of CPU.
import { Worker } from "node:worker_threads";

type Pending = { resolve: (v: unknown) => void; reject: (e: Error) => void };
type Reply = { id: number; result?: unknown; error?: string };

const cost = 10;

export class PasswordHasher {
  private readonly workers: Worker[] = [];
  private readonly pending = new Map<number, Pending>();
  private nextId = 1;
  private turn = 0;

  constructor(private readonly threads = 2) {}

  private worker(): Worker {
    if (this.workers.length < this.threads) {
      const w = new Worker(new URL("./bcryptWorker.mjs", import.meta.url));
      w.unref();
      w.on("message", (msg: Reply) => {
        const p = this.pending.get(msg.id);
        if (!p) return;
        this.pending.delete(msg.id);
        if (msg.error !== undefined) p.reject(new Error(msg.error));
        else p.resolve(msg.result);
      });
      w.on("error", (err) => {
        for (const p of this.pending.values()) p.reject(err);
        this.pending.clear();
      });
      this.workers.push(w);
      return w;
    }
    return this.workers[this.turn++ % this.workers.length]!;
  }

  private call(message: Record<string, unknown>): Promise<unknown> {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.worker().postMessage({ ...message, id });
    });
  }

  async hash(password: string): Promise<string> {
    return (await this.call({ op: "hash", password, cost })) as string;
  }

  async verify(password: string, hash: string): Promise<boolean> {
    return (await this.call({ op: "compare", password, hash })) === true;
  }

  async close(): Promise<void> {
    await Promise.all(this.workers.map((w) => w.terminate()));
    this.workers.length = 0;
  }
}
