// What the app needs around the APIs: the configuration document, CORS for its origins,
// secrets kept private, upload limits and overwrite rules, and writes with representation.
import { mkdtemp, readFile, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { randomBytes } from "node:crypto";
import { decodeJwt } from "jose";
import { beforeAll, describe, expect, it } from "vitest";
import { loadOrCreateSecrets } from "../src/secrets.js";
import { env, newBand, registerSong, serviceClient, signedUpMember, type Member } from "./helpers.js";
import { refusedStatus, uploadWhole } from "./tusClient.js";

describe("configuration document and secrets", () => {
  it("serves the origin and the public key, which carries the anon role", async () => {
    const res = await fetch(`${env.url}/app-config.json`);
    expect(res.status).toBe(200);
    const body = (await res.json()) as { url: string; key: string };
    expect(body).toEqual({ url: env.url, key: env.secrets.anonKey });
    expect(decodeJwt(body.key).role).toBe("anon");
    expect(JSON.stringify(body)).not.toContain(env.secrets.serviceRoleKey);
  });

  it("creates secrets once in a file only the owner can read, and reads them back", async () => {
    const dir = await mkdtemp(join(tmpdir(), "devstack-secrets-"));
    const file = join(dir, "nested", "secrets.json");
    const first = await loadOrCreateSecrets(file);
    expect((await stat(file)).mode & 0o777).toBe(0o600);
    expect(decodeJwt(first.serviceRoleKey).role).toBe("service_role");
    expect(await loadOrCreateSecrets(file)).toEqual(first);
    expect(JSON.parse(await readFile(file, "utf8"))).toEqual(first);
  });
});

describe("CORS", () => {
  it.each(["lyrafold://app", "http://127.0.0.1:5173", "http://localhost:5173"])(
    "allows %s, with the headers the clients send",
    async (origin) => {
      const pre = await fetch(`${env.url}/rest/v1/groups`, {
        method: "OPTIONS",
        headers: {
          origin,
          "access-control-request-method": "POST",
          "access-control-request-headers": "apikey,authorization,x-client-info,prefer",
        },
      });
      expect(pre.status).toBe(204);
      expect(pre.headers.get("access-control-allow-origin")).toBe(origin);
      expect(pre.headers.get("access-control-allow-headers")).toContain("x-supabase-api-version");
      const auth = await fetch(`${env.url}/auth/v1/token?grant_type=password`, {
        method: "POST",
        headers: { origin, apikey: env.secrets.anonKey, "content-type": "application/json" },
        body: '{"email":"x@example.com","password":"y"}',
      });
      expect(auth.headers.get("access-control-allow-origin")).toBe(origin);
      expect(auth.headers.get("access-control-expose-headers")).toContain("X-Supabase-Api-Version");
      const tus = await fetch(`${env.url}/storage/v1/upload/resumable`, {
        method: "OPTIONS",
        headers: {
          origin,
          "access-control-request-method": "POST",
          "access-control-request-headers":
            "apikey,authorization,tus-resumable,upload-length,upload-metadata",
        },
      });
      expect(tus.headers.get("access-control-allow-origin")).toBe(origin);
      expect(tus.headers.get("access-control-allow-headers")?.toLowerCase()).toContain("apikey");
    },
  );

  it("gives other origins nothing", async () => {
    const res = await fetch(`${env.url}/app-config.json`, { headers: { origin: "https://boese.example" } });
    expect(res.headers.get("access-control-allow-origin")).toBeNull();
  });
});

describe("upload limits and overwrites", () => {
  let owner: Member;
  let band: string;
  beforeAll(async () => {
    owner = await signedUpMember();
    band = await newBand(owner);
  });

  it("answers 413 at creation when the declared length exceeds the bucket limit", async () => {
    const song = await registerSong(owner, band, randomBytes(10));
    const meta = (k: string, v: string) => `${k} ${Buffer.from(v).toString("base64")}`;
    const res = await fetch(`${env.url}/storage/v1/upload/resumable`, {
      method: "POST",
      headers: {
        "Tus-Resumable": "1.0.0",
        "Upload-Length": String(262144001),
        "Upload-Metadata": [
          meta("bucketName", "songs"),
          meta("objectName", song.original_path),
          meta("contentType", "audio/wav"),
        ].join(","),
        authorization: `Bearer ${owner.token}`,
        apikey: env.secrets.anonKey,
      },
    });
    expect(res.status).toBe(413);
  });

  it("overwrites an existing object only with x-upsert", async () => {
    const first = randomBytes(500);
    const song = await registerSong(owner, band, first, "Überschreiben");
    const upload = (bytes: Buffer, upsert: boolean) => {
      const headers: Record<string, string> = upsert ? { "x-upsert": "true" } : {};
      return fetch(`${env.url}/storage/v1/object/songs/${song.original_path}`, {
        method: "POST",
        headers: {
          authorization: `Bearer ${owner.token}`,
          apikey: env.secrets.anonKey,
          "content-type": "audio/wav",
          ...headers,
        },
        body: new Uint8Array(bytes),
      });
    };
    expect((await upload(first, false)).status).toBe(200);
    const second = randomBytes(500);
    const refused = await upload(second, false);
    expect(refused.status).toBe(409);
    expect((await upload(second, true)).status).toBe(200);
    const stored = await owner.client.storage.from("songs").download(song.original_path);
    expect(Buffer.from(await stored.data!.arrayBuffer()).equals(second)).toBe(true);
    expect(
      await refusedStatus({
        client: owner.client,
        bucket: "songs",
        objectName: song.original_path,
        bytes: first,
      }),
    ).toBe(409);
    await uploadWhole({
      client: owner.client,
      bucket: "songs",
      objectName: song.original_path,
      bytes: first,
      upsert: true,
    });
    const replaced = await owner.client.storage.from("songs").download(song.original_path);
    expect(Buffer.from(await replaced.data!.arrayBuffer()).equals(first)).toBe(true);
  });
});

describe("writes with representation", () => {
  it("patches and deletes rows and returns them when asked", async () => {
    const owner = await signedUpMember();
    const band = await newBand(owner);
    const song = await registerSong(owner, band, randomBytes(20), "Alt");
    const svc = serviceClient();
    const patched = await svc.from("songs").update({ title: "Neu" }).eq("id", song.id).select("id,title");
    expect(patched.error).toBeNull();
    expect(patched.data).toEqual([{ id: song.id, title: "Neu" }]);
    const none = await svc
      .from("songs")
      .update({ title: "Nichts" })
      .eq("id", "00000000-0000-0000-0000-000000000000")
      .select("id");
    expect(none.data).toEqual([]);
    const deleted = await svc.from("songs").delete().eq("id", song.id).select("title");
    expect(deleted.data).toEqual([{ title: "Neu" }]);
    expect((await owner.client.from("songs").select("id").eq("id", song.id)).data).toEqual([]);
  });
});
