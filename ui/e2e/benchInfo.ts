// What the bench's global setup hands to every test file (vitest's provide/inject).
export interface BenchServer {
  url: string;
  anonKey: string;
  serviceRoleKey: string;
}

export interface BenchInfo {
  previewUrl: string;
  controlUrl: string;
  // [0] is the UI's default server, [1] a second server for the manual connection.
  servers: BenchServer[];
  artifactsDir: string;
}

declare module "vitest" {
  export interface ProvidedContext {
    bench: BenchInfo;
  }
}
