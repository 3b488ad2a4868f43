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
import { smallBucket } from "./fixtures.js";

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

  it("answers 413 for a plain upload past the bucket limit, sized, in pieces, or as a form", async () => {
    const bucket = await smallBucket(1000);
    const bytes = randomBytes(1500);
    const boundary = "lyrafold-grenze";
    const formBytes = Buffer.concat([
      Buffer.from(
        `--${boundary}\r\nContent-Disposition: form-data; name=""; filename="zu-gross.wav"\r\n` +
          "Content-Type: audio/wav\r\n\r\n",
      ),
      bytes,
      Buffer.from(`\r\n--${boundary}--\r\n`),
    ]);
    // A slow sender: the server sees the limit pass between two pieces, not in one read.
    const inPieces = (whole: Buffer) => {
      let at = 0;
      return new ReadableStream<Uint8Array>({
        async pull(controller) {
          if (at >= whole.length) return controller.close();
          if (at > 0) await new Promise((done) => setTimeout(done, 20));
          controller.enqueue(whole.subarray(at, at + 400));
          at += 400;
        },
      });
    };
    for (const [how, body, type] of [
      ["sized", new Uint8Array(bytes), "audio/wav"],
      ["in pieces", inPieces(bytes), "audio/wav"],
      ["form in pieces", inPieces(formBytes), `multipart/form-data; boundary=${boundary}`],
    ] as const) {
      const res = await fetch(`${env.url}/storage/v1/object/${bucket}/zu-gross.wav`, {
        method: "POST",
        headers: {
          authorization: `Bearer ${env.secrets.serviceRoleKey}`,
          apikey: env.secrets.serviceRoleKey,
          "content-type": type,
        },
        body,
        duplex: "half",
      } as RequestInit);
      expect(res.status, how).toBe(413);
      expect(((await res.json()) as { code: string }).code, how).toBe("EntityTooLarge");
    }
    const form = await serviceClient()
      .storage.from(bucket)
      .upload("zu-gross.wav", new Blob([bytes], { type: "audio/wav" }));
    expect(form.error, "form").toMatchObject({ statusCode: "413" });
    const stored = await serviceClient().storage.from(bucket).download("zu-gross.wav");
    expect(stored.error).toMatchObject({ status: 404 });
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

  it("stores a Blob that supabase-js sends as a form as the object itself, with its type", async () => {
    const bytes = randomBytes(700);
    const song = await registerSong(owner, band, bytes, "Formular");
    const songs = owner.client.storage.from("songs");
    const sent = await songs.upload(song.original_path, new Blob([bytes], { type: "audio/wav" }));
    expect(sent.error).toBeNull();
    const stored = await songs.download(song.original_path);
    expect(Buffer.from(await stored.data!.arrayBuffer()).equals(bytes)).toBe(true);
    expect(stored.data!.type).toBe("audio/wav");
  });
});

describe("stored objects never open as pages", () => {
  it.each([
    ["text/html", "attachment"],
    ["image/svg+xml", "attachment"],
    ["application/javascript", "attachment"],
    ["audio/wav", "inline"],
    ["application/json", "inline"],
    ["image/png", "inline"],
  ])("serves %s with nosniff and as %s", async (type, disposition) => {
    const bucket = await smallBucket(1000);
    const svc = serviceClient().storage.from(bucket);
    const up = await svc.upload("seite", new Blob(["<script>alert(1)</script>"], { type }));
    expect(up.error).toBeNull();
    const signed = await svc.createSignedUrl("seite", 60);
    const res = await fetch(signed.data!.signedUrl);
    expect(res.status).toBe(200);
    expect(res.headers.get("content-type")).toBe(type);
    expect(res.headers.get("x-content-type-options")).toBe("nosniff");
    expect(res.headers.get("content-disposition")?.split(";")[0] ?? "inline").toBe(disposition);
  });
});

describe("the key on every route", () => {
  let owner: Member;
  let path: string;
  beforeAll(async () => {
    owner = await signedUpMember();
    const song = await registerSong(owner, await newBand(owner), randomBytes(10));
    path = song.original_path;
  });

  it.each([
    ["signing", "POST", "/storage/v1/object/sign/songs/", '{"expiresIn":60}'],
    ["download", "GET", "/storage/v1/object/songs/", undefined],
    ["authenticated download", "GET", "/storage/v1/object/authenticated/songs/", undefined],
    ["upload", "POST", "/storage/v1/object/songs/", "abc"],
    ["removal", "DELETE", "/storage/v1/object/songs", '{"prefixes":["x"]}'],
    ["resumable creation", "POST", "/storage/v1/upload/resumable", undefined],
    [
      "resumable offset",
      "HEAD",
      "/storage/v1/upload/resumable/00000000-0000-4000-8000-000000000000",
      undefined,
    ],
  ])("refuses %s without apikey, even with a valid token", async (_name, method, route, body) => {
    const target = route.endsWith("/") ? route + path : route;
    const headers = {
      authorization: `Bearer ${owner.token}`,
      "content-type": "application/json",
      "Tus-Resumable": "1.0.0",
      "Upload-Length": "10",
      "Upload-Metadata": `bucketName ${Buffer.from("songs").toString("base64")}`,
    };
    const without = await fetch(env.url + target, { method, headers, body });
    expect(without.status).toBe(401);
    if (method !== "HEAD") expect(((await without.json()) as { code: string }).code).toBe("no_api_key");
    const wrong = await fetch(env.url + target, { method, headers: { ...headers, apikey: "falsch" }, body });
    expect(wrong.status).toBe(401);
  });
});

describe("deeply nested JSON", () => {
  const depth = 200_000;
  const deepArray = "[".repeat(depth) + "]".repeat(depth);
  const deepObject = '{"a":'.repeat(depth) + "1" + "}".repeat(depth);
  let owner: Member;
  beforeAll(async () => {
    owner = await signedUpMember();
  });

  it.each([
    ["a procedure argument", "/rest/v1/rpc/is_group_member", `{"p_group":${deepArray}}`],
    ["a row", "/rest/v1/groups", `{"name":${deepObject}}`],
    ["a signing request", "/storage/v1/object/sign/songs/x/y", `{"expiresIn":${deepArray}}`],
    ["a sign-in larger than the auth limit", "/auth/v1/token?grant_type=password", deepObject],
  ])("answers 400 for %s and keeps serving", async (_name, route, body) => {
    const res = await fetch(env.url + route, {
      method: "POST",
      headers: {
        apikey: env.secrets.anonKey,
        authorization: `Bearer ${owner.token}`,
        "content-type": "application/json",
      },
      body,
    });
    expect(res.status).toBe(400);
    await res.arrayBuffer();
    const health = await fetch(`${env.url}/auth/v1/health`, { headers: { apikey: env.secrets.anonKey } });
    expect(health.status).toBe(200);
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
