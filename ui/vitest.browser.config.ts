// The browser bench (e2e/): Chromium against the preview build, a devstack and PostgreSQL that the
// global setup starts on free ports. Run through scripts/test.d/50-browser.sh.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["e2e/**/*.e2e.ts"],
    environment: "node",
    globalSetup: ["e2e/globalSetup.ts"],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 240_000,
  },
});
