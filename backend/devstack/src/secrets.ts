// The development instance's secrets: generated once, kept in a file only the owner can read.
import { randomBytes } from "node:crypto";
import { chmod, mkdir, readFile, writeFile } from "node:fs/promises";
import { dirname } from "node:path";
import { signKey } from "./jwt.js";
import type { Secrets } from "./config.js";

function isSecrets(value: unknown): value is Secrets {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v.jwtSecret === "string" &&
    v.jwtSecret.length >= 32 &&
    typeof v.anonKey === "string" &&
    typeof v.serviceRoleKey === "string"
  );
}

export async function generateSecrets(): Promise<Secrets> {
  const jwtSecret = randomBytes(48).toString("base64url");
  return {
    jwtSecret,
    anonKey: await signKey(jwtSecret, "anon"),
    serviceRoleKey: await signKey(jwtSecret, "service_role"),
  };
}

export async function loadOrCreateSecrets(file: string): Promise<Secrets> {
  try {
    const parsed: unknown = JSON.parse(await readFile(file, "utf8"));
    if (isSecrets(parsed)) return parsed;
    throw new Error(`${file} enthält keine gültigen Schlüssel.`);
  } catch (err) {
    if ((err as NodeJS.ErrnoException).code !== "ENOENT") throw err;
  }
  const secrets = await generateSecrets();
  await mkdir(dirname(file), { recursive: true, mode: 0o700 });
  await writeFile(file, JSON.stringify(secrets, null, 2) + "\n", { mode: 0o600, flag: "wx" });
  await chmod(file, 0o600);
  return secrets;
}
