import { defineConfig } from "vitest/config";

// The processing worker against its own gateway and database (scripts/test.d/45-worker.sh):
// one file at a time, since every worker started here takes any job of the queue.
export default defineConfig({
  test: {
    include: ["worker-tests/**/*.test.ts"],
    globalSetup: ["tests/globalSetup.ts"],
    testTimeout: 120_000,
    hookTimeout: 30_000,
    fileParallelism: false,
  },
});
