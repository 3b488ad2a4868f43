// Runs the sessions benchmark on the browser bench's stack (ui/e2e/globalSetup.ts): its own
// PostgreSQL, gateways and preview build on free ports.
import { resolve } from "node:path";

const ui = resolve(import.meta.dirname, "../../ui");

// A plain object: this folder has no node_modules to take vitest's helpers from.
export default {
  root: ui,
  test: {
    dir: import.meta.dirname,
    include: ["*.bench.ts"],
    globals: true,
    environment: "node",
    globalSetup: [resolve(ui, "e2e/globalSetup.ts")],
    fileParallelism: false,
    testTimeout: 900_000,
    hookTimeout: 240_000,
  },
};
