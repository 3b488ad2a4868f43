// The library benchmarks (e2e/*.bench.ts) on the browser bench's stack; run by bench/library/run.sh.
import { defineConfig } from "vitest/config";
import browser from "./vitest.browser.config";

export default defineConfig({
  ...browser,
  test: { ...browser.test, include: ["e2e/**/*.bench.ts"], testTimeout: 900_000 },
});
