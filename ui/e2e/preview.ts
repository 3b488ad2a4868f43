// The UI built for a given default server and served by Vite's preview server.
import { join } from "node:path";
import { build, preview, type PreviewServer } from "vite";

export interface Preview {
  url: string;
  close(): Promise<void>;
}

export async function buildPreview(
  uiDir: string,
  outDir: string,
  defaultServer: string,
  port: number,
): Promise<Preview> {
  // vite.config.ts reads the build setting from the environment.
  process.env.LYRAFOLD_DEFAULT_SERVER_ORIGIN = defaultServer;
  process.env.LYRAFOLD_RELEASE = "0";
  const configFile = join(uiDir, "vite.config.ts");
  // The test runner sets NODE_ENV=test; the bench serves what users get.
  const runnerMode = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    await build({
      root: uiDir,
      configFile,
      mode: "production",
      logLevel: "warn",
      build: { outDir, emptyOutDir: true },
    });
  } finally {
    process.env.NODE_ENV = runnerMode;
  }
  const server: PreviewServer = await preview({
    root: uiDir,
    configFile,
    logLevel: "warn",
    build: { outDir },
    preview: { host: "127.0.0.1", port, strictPort: true, open: false },
  });
  return { url: `http://127.0.0.1:${port}`, close: () => server.close() };
}
