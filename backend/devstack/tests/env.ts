// Settings of the test gateway, handed from the global setup to every test file.
import type { Secrets } from "../src/config.js";

export type TestEnv = {
  url: string;
  secrets: Secrets;
  databaseUrl: string;
  ownerDatabaseUrl: string;
  storageDir: string;
};

declare module "vitest" {
  export interface ProvidedContext {
    devstack: TestEnv;
  }
}
