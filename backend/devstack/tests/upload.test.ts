// The song and take road through the real clients: register, resumable upload with a pause and
// a resume, complete, the change on the realtime channel, signed downloads, takes.
import { randomBytes, randomUUID } from "node:crypto";
import { beforeAll, describe, expect, it } from "vitest";
import type { RealtimeChannel } from "@supabase/supabase-js";
import { env, recordingSession, registerSong, serviceClient, waitFor, type Member } from "./helpers.js";
import { bandWithStranger, readySong } from "./fixtures.js";
import { MemoryUrlStorage, startUpload, refusedStatus, uploadWhole } from "./tusClient.js";

type Change = { table: string; eventType: string; new: Record<string, unknown> };

async function subscribeLibrary(member: Member, band: string) {
  const changes: Change[] = [];
  const system: string[] = [];
  let status = "";
  const channel: RealtimeChannel = member.client
    .channel(`library-${band}`)
    .on(
      "postgres_changes",
      { event: "*", schema: "public", table: "songs", filter: `group_id=eq.${band}` },
      (p) => changes.push({ table: "songs", eventType: p.eventType, new: p.new as Record<string, unknown> }),
    )
    .on(
      "postgres_changes",
      { event: "*", schema: "public", table: "jobs", filter: `group_id=eq.${band}` },
      (p) => changes.push({ table: "jobs", eventType: p.eventType, new: p.new as Record<string, unknown> }),
    )
    .on("system", {}, (p: { status: string }) => system.push(p.status))
    .subscribe((s) => {
      status = s;
    });
  await waitFor("SUBSCRIBED", () => (status === "SUBSCRIBED" ? true : undefined));
  await waitFor("system ok", () => (system.includes("ok") ? true : undefined));
  return { channel, changes };
}

describe("song upload", () => {
  let owner: Member;
  let friend: Member;
  let stranger: Member;
  let band: string;

  beforeAll(async () => {
    ({ owner, friend, stranger, band } = await bandWithStranger());
  });

  it("pauses, resumes from the server offset, completes, and the change arrives live", async () => {
    const live = await subscribeLibrary(friend, band);
    const spy = await subscribeLibrary(stranger, band);

    const bytes = randomBytes(700 * 1024);
    const song = await registerSong(owner, band, bytes);
    const storage = new MemoryUrlStorage();
    const common = {
      client: owner.client,
      bucket: "songs",
      objectName: song.original_path,
      bytes,
      storage,
      chunkSize: 128 * 1024,
    };

    // First attempt: stop once some chunks are through, as the pause button does.
    let paused!: () => void;
    const first = await startUpload({
      ...common,
      onProgress: (sent) => {
        if (sent >= 256 * 1024) paused();
      },
    });
    await new Promise<void>((resolve) => {
      paused = () => {
        void first.upload.abort(false).then(resolve);
      };
    });
    expect(storage.size).toBe(1);
    const early = await owner.client.rpc("complete_song_upload", { p_song: song.id });
    expect(early.error?.message).toBeTruthy();

    // Second attempt with the same fingerprint: HEAD tells where to go on.
    let resumedAt = -1;
    const second = await startUpload({
      ...common,
      onResponse: (method, status, get) => {
        if (method === "HEAD" && status === 200) resumedAt = Number(get("Upload-Offset"));
      },
    });
    await second.done;
    expect(resumedAt).toBeGreaterThanOrEqual(256 * 1024);
    expect(resumedAt).toBeLessThan(bytes.length);
    expect(storage.size).toBe(0);

    const completed = await owner.client.rpc("complete_song_upload", { p_song: song.id });
    expect(completed.error).toBeNull();
    const songChange = await waitFor("song change", () =>
      live.changes.find((c) => c.table === "songs" && c.new.id === song.id && c.new.upload_complete === true),
    );
    expect(songChange.eventType).toBe("UPDATE");
    await waitFor("job change", () =>
      live.changes.find((c) => c.table === "jobs" && c.new.song_id === song.id),
    );

    const downloaded = await owner.client.storage.from("songs").download(song.original_path);
    expect(Buffer.from(await downloaded.data!.arrayBuffer()).equals(bytes)).toBe(true);
    // The second band's member subscribed with this band's filter and got nothing.
    await new Promise((r) => setTimeout(r, 300));
    expect(spy.changes).toEqual([]);
    await owner.client.removeChannel(live.channel);
    await stranger.client.removeChannel(spy.channel);
  });

  it("refuses uploads the storage policies do not allow, and existing objects without x-upsert", async () => {
    const bytes = randomBytes(1000);
    const song = await registerSong(owner, band, bytes, "Zweiter");
    const tries: [Member, string, number][] = [
      [stranger, song.original_path, 403],
      [friend, song.original_path, 403],
      [owner, `${band}/${randomUUID()}/original.wav`, 403],
      [owner, `${band}/../etwas.wav`, 400],
    ];
    for (const [who, objectName, status] of tries) {
      expect(
        await refusedStatus({ client: who.client, bucket: "songs", objectName, bytes }),
        objectName,
      ).toBe(status);
    }
    await uploadWhole({
      client: owner.client,
      bucket: "songs",
      objectName: song.original_path,
      bytes,
    });
    expect(
      await refusedStatus({
        client: owner.client,
        bucket: "songs",
        objectName: song.original_path,
        bytes,
      }),
    ).toBe(409);
  });

  it("keeps other users off an upload address and refuses a missing token", async () => {
    const bytes = randomBytes(300 * 1024);
    const song = await registerSong(owner, band, bytes, "Dritter");
    const storage = new MemoryUrlStorage();
    let paused!: () => void;
    const first = await startUpload({
      client: owner.client,
      bucket: "songs",
      objectName: song.original_path,
      bytes,
      storage,
      chunkSize: 100 * 1024,
      onProgress: (sent) => {
        if (sent >= 100 * 1024) paused();
      },
    });
    await new Promise<void>((resolve) => {
      paused = () => void first.upload.abort(false).then(resolve);
    });
    const location = (await storage.findAllUploads())[0]!.uploadUrl!;
    const head = (token: string) =>
      fetch(location, {
        method: "HEAD",
        headers: { "Tus-Resumable": "1.0.0", authorization: `Bearer ${token}`, apikey: env.secrets.anonKey },
      });
    expect((await head(owner.token)).status).toBe(200);
    expect((await head(friend.token)).status).toBe(403);
    expect((await head("kaputt")).status).toBe(401);
    for (const id of ["gibtsnicht", "%2e%2e", "..%2Fsecrets.json"]) {
      const odd = await fetch(`${env.url}/storage/v1/upload/resumable/${id}`, {
        method: "HEAD",
        headers: {
          "Tus-Resumable": "1.0.0",
          authorization: `Bearer ${owner.token}`,
          apikey: env.secrets.anonKey,
        },
      });
      expect(odd.status, id).toBe(404);
    }
  });

  it("removes objects by name in the caller’s rights and returns what it removed", async () => {
    const bytes = randomBytes(2000);
    const song = await registerSong(owner, band, bytes, "Vierter");
    await uploadWhole({
      client: owner.client,
      bucket: "songs",
      objectName: song.original_path,
      bytes,
    });
    const byStranger = await stranger.client.storage.from("songs").remove([song.original_path]);
    expect(byStranger.data).toEqual([]);
    const removed = await owner.client.storage.from("songs").remove([song.original_path]);
    expect(removed.error).toBeNull();
    expect((removed.data as { name: string }[]).map((r) => r.name)).toEqual([song.original_path]);
    const gone = await owner.client.storage.from("songs").download(song.original_path);
    expect(gone.error).toMatchObject({ status: 404 });
  });
});

describe("signed downloads and takes", () => {
  let owner: Member;
  let friend: Member;
  let stranger: Member;
  let band: string;
  let songId: string;
  let instrumental: string;

  beforeAll(async () => {
    ({ owner, friend, stranger, band } = await bandWithStranger());
    const song = await readySong(owner, band);
    songId = song.id;
    instrumental = `${band}/${song.id}/instrumental.wav`;
  });

  it("signs a stem address that works without credentials, with ranges, until it expires", async () => {
    const signed = await friend.client.storage.from("stems").createSignedUrl(instrumental, 300);
    expect(signed.error).toBeNull();
    const url = signed.data!.signedUrl;
    expect(url.startsWith(`${env.url}/storage/v1/object/sign/stems/${instrumental}?token=`)).toBe(true);
    const whole = await fetch(url);
    expect(whole.status).toBe(200);
    expect(whole.headers.get("content-type")).toBe("audio/wav");
    expect((await whole.arrayBuffer()).byteLength).toBe(4096);
    const part = await fetch(url, { headers: { range: "bytes=100-199" } });
    expect(part.status).toBe(206);
    expect(part.headers.get("content-range")).toBe("bytes 100-199/4096");
    expect((await part.arrayBuffer()).byteLength).toBe(100);
    expect((await fetch(url, { headers: { range: "bytes=5000-" } })).status).toBe(416);

    const token = new URL(url).searchParams.get("token")!;
    const elsewhere = await fetch(
      `${env.url}/storage/v1/object/sign/stems/${band}/${songId}/vocals.wav?token=${token}`,
    );
    expect(elsewhere.status).toBe(400);

    const short = await friend.client.storage.from("stems").createSignedUrl(instrumental, 1);
    await new Promise((r) => setTimeout(r, 2100));
    const expired = await fetch(short.data!.signedUrl);
    expect(expired.status).toBe(400);
    expect(((await expired.json()) as { code: string }).code).toBe("InvalidJWT");
  });

  it("signs for at most the 300 s the app asks for", async () => {
    for (const seconds of [301, 7 * 24 * 3600]) {
      const signed = await friend.client.storage.from("stems").createSignedUrl(instrumental, seconds);
      expect(signed.error, String(seconds)).toMatchObject({ status: 400 });
    }
  });

  it("refuses signing and downloading to a second band’s member", async () => {
    const signed = await stranger.client.storage.from("stems").createSignedUrl(instrumental, 300);
    expect(signed.error).toMatchObject({ status: 404 });
    const dl = await stranger.client.storage.from("stems").download(instrumental);
    expect(dl.error).toMatchObject({ status: 404 });
    const rows = await stranger.client.from("songs").select("id").eq("id", songId);
    expect(rows.data).toEqual([]);
  });

  it("registers a take, uploads it resumably, completes and selects it", async () => {
    const session = await recordingSession(owner, friend, songId);
    const samples = 48000;
    const take = randomUUID();
    const bytes = randomBytes(68 + 3 * samples);
    const register = (id: string) =>
      owner.client.rpc("register_take", {
        p_id: id,
        p_session: session,
        p_line: "l1",
        p_samples: samples,
        p_start: 48000,
        p_latency: 0,
        p_bytes: bytes.length,
      });
    const registered = await register(take);
    expect(registered.error).toBeNull();
    const { upload_complete, storage_path } = registered.data as {
      upload_complete: boolean;
      storage_path: string;
    };
    expect(upload_complete).toBe(false);

    expect(
      await refusedStatus({
        client: owner.client,
        bucket: "takes",
        objectName: storage_path,
        bytes,
        contentType: "audio/mpeg",
      }),
    ).toBe(415);
    expect(
      await refusedStatus({
        client: friend.client,
        bucket: "takes",
        objectName: storage_path,
        bytes,
      }),
    ).toBe(403);

    await uploadWhole({
      client: owner.client,
      bucket: "takes",
      objectName: storage_path,
      bytes,

      chunkSize: 64 * 1024,
    });
    expect((await owner.client.rpc("complete_take_upload", { p_take: take })).error).toBeNull();
    expect((await owner.client.rpc("select_take", { p_take: take })).error).toBeNull();
    const row = await owner.client
      .from("takes")
      .select("id,selected,upload_complete")
      .eq("id", take)
      .single();
    expect(row.data).toEqual({ id: take, selected: true, upload_complete: true });
    const markers = await friend.client
      .from("takes")
      .select("user_id")
      .eq("session_id", session)
      .eq("selected", true)
      .eq("upload_complete", true);
    expect(markers.data).toEqual([{ user_id: owner.id }]);
    // The worker reads the take with the service key.
    const asWorker = await serviceClient().storage.from("takes").download(storage_path);
    expect(asWorker.data?.size).toBe(bytes.length);

    // A second attempt, completed and then removed through the storage interface, is open again.
    const second = randomUUID();
    const again = await register(second);
    const secondPath = (again.data as { storage_path: string }).storage_path;
    await uploadWhole({ client: owner.client, bucket: "takes", objectName: secondPath, bytes });
    expect((await owner.client.rpc("complete_take_upload", { p_take: second })).error).toBeNull();
    const removed = await owner.client.storage.from("takes").remove([secondPath]);
    expect(removed.data).toHaveLength(1);
    const refused = await owner.client.rpc("select_take", { p_take: second });
    expect(refused.error?.message).toBe("Bitte den Take zuerst vollständig hochladen.");
  });
});
