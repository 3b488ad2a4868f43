import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { asyncEntryScript } from "./buildconfig/asyncEntry.ts";
import { chunkFor } from "./buildconfig/chunks.ts";
import { resolveDefaultServerOrigin } from "./buildconfig/serverOrigin.ts";

const defaultServerOrigin = resolveDefaultServerOrigin({
  origin: process.env.LYRAFOLD_DEFAULT_SERVER_ORIGIN,
  release: process.env.LYRAFOLD_RELEASE === "1",
});

export default defineConfig({
  base: "/",
  plugins: [
    react(),
    {
      name: "lyrafold-async-entry",
      apply: "build",
      transformIndexHtml: { order: "post", handler: asyncEntryScript },
    },
  ],
  define: {
    __LYRAFOLD_DEFAULT_SERVER_ORIGIN__: JSON.stringify(defaultServerOrigin),
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: false,
    // Everything is embedded into the executable: no inlined data URLs, no preload polyfill.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        // A group takes only its own modules; what they share gets a file of its own.
        codeSplitting: {
          includeDependenciesRecursively: false,
          groups: [{ name: (id: string) => chunkFor(id), debugName: "lyrafold-screens" }],
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}", "buildconfig/**/*.test.ts"],
    setupFiles: ["src/testing/setup.ts"],
    // Shared, busy machine: the first render of a file may wait long for its modules.
    testTimeout: 20_000,
    // Tests run in a browser-like document: take the client's browser build, as the app does.
    alias: [{ find: /^tus-js-client$/, replacement: "tus-js-client/lib.esm/browser/index.js" }],
  },
});
