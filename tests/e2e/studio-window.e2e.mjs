// The recording studio end to end in the real app window, on a private PulseAudio loopback (what
// is played is recorded), against PostgreSQL, the gateway on 55421 and the real worker. Two
// members, one after the other, each in an app of their own, record every line of their part,
// listen to one, upload and select each (one upload paused midway and resumed) and hand in. Then
// the server is checked for what no screen shows: every selected take's object is the local take
// file byte for byte, and holds the instrumental at its start_sample.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { bestLag, mono, readWav } from "./studio-audio.mjs";
import { startMemberApp } from "./studio-app.mjs";
import {
  bandOf,
  download,
  generateSong,
  readySongByWorker,
  recordingSession,
  removeScratch,
  saveChartWithLines,
  signUp,
  startStudioBackend,
} from "./studio-backend.mjs";

const binary = process.env.LYRAFOLD_AUTOMATION_BINARY;
const workerBinary = process.env.LYRAFOLD_WORKER_BINARY;
const artifactsDir = process.env.LYRAFOLD_ARTIFACTS_DIR;
assert.ok(binary, "LYRAFOLD_AUTOMATION_BINARY names the automation executable");
assert.ok(workerBinary, "LYRAFOLD_WORKER_BINARY names the processing worker");
const repo = resolve(import.meta.dirname, "../..");
const title = "Studiolied";
const chunk = 6 * 1024 * 1024;

// Lines in ms. P1's long line makes a take of more than one upload chunk (≈ 6.5 MB), so its
// upload can be paused between the chunks and resumed from the server's offset.
const lines = [
  ["a1", 5000, 6500, ["P1"]],
  ["b1", 7000, 8500, ["P2"]],
  ["ab", 9500, 11000, ["P1", "P2"]],
  ["lang", 12000, 56500, ["P1"]],
];
const linesOf = (part) =>
  lines.filter(([, , , singers]) => singers.includes(part)).map(([id]) => id);

let scratch;
let pulse;
let stack;
let members;
let session;
let song;
let instrumental;
const results = [];

before(async () => {
  scratch = join(repo, "var", `studio-window-${process.pid}`);
  pulse = execFileSync(
    join(repo, "scripts/pulse-fixture.sh"),
    ["start", join(scratch, "pulse")],
    {
      encoding: "utf8",
    },
  ).trim();
  stack = await startStudioBackend({ repo, scratch, workerBinary });
  members = [await signUp(stack, "anna"), await signUp(stack, "ben")];
  const band = await bandOf(members);
  const bytes = generateSong(join(scratch, "song.wav"), 57);
  song = await readySongByWorker(stack, members[0], band, bytes, title);
  const saved = await saveChartWithLines(members[0], song, ["P1", "P2"], lines);
  session = await recordingSession(members, song, saved.version);
  instrumental = mono(
    readWav(await download(members[0].client, "stems", song.instrumental_path))
      .channels,
  );
});

after(async () => {
  await stack?.stop();
  if (scratch) {
    execFileSync(join(repo, "scripts/pulse-fixture.sh"), [
      "stop",
      join(scratch, "pulse"),
    ]);
    removeScratch(scratch);
  }
});

// Holds the PATCH requests of resumable uploads in the page (a send that never happens), and logs
// every upload request with its offset, so that a pause falls between the chunks.
const holdUploadPatches = (app) =>
  app.execute(`
    const log = (window.__uploadLog = []);
    window.__heldPatches = 0;
    window.__holdPatches = true;
    const open = XMLHttpRequest.prototype.open;
    const header = XMLHttpRequest.prototype.setRequestHeader;
    const send = XMLHttpRequest.prototype.send;
    XMLHttpRequest.prototype.open = function (method, url, ...rest) {
      this.__upload = String(url).includes("/storage/v1/upload/resumable") ? { method } : null;
      return open.call(this, method, url, ...rest);
    };
    XMLHttpRequest.prototype.setRequestHeader = function (name, value) {
      if (this.__upload && name.toLowerCase() === "upload-offset") this.__upload.offset = value;
      return header.call(this, name, value);
    };
    XMLHttpRequest.prototype.send = function (body) {
      if (this.__upload) {
        const { method, offset } = this.__upload;
        log.push(offset === undefined ? method : method + " " + offset);
        if (method === "PATCH" && window.__holdPatches) {
          window.__heldPatches += 1;
          return;
        }
      }
      return send.call(this, body);
    };`);

async function tusOffset(member, uploadUrl) {
  const { data } = await member.client.auth.getSession();
  const response = await fetch(uploadUrl, {
    method: "HEAD",
    headers: {
      "Tus-Resumable": "1.0.0",
      apikey: stack.gateway.anonKey,
      authorization: `Bearer ${data.session.access_token}`,
    },
  });
  return Number(response.headers.get("upload-offset"));
}

async function uploadAndSelect(app, lineId) {
  await app.chooseLine(lineId);
  await app.clickButton("Hochladen & auswählen", ".studio-takes");
  await app.waitFor(
    `return document.querySelector(".studio-takes")?.textContent.includes("Für den Mix ausgewählt")`,
    120_000,
  );
  assert.equal(
    await app.notice(),
    "Take hochgeladen und für den Mix ausgewählt.",
  );
}

async function pausedUploadAndSelect(app, member, lineId) {
  await app.chooseLine(lineId);
  await holdUploadPatches(app);
  await app.clickButton("Hochladen & auswählen", ".studio-takes");
  // The creation carried the first chunk; the second is held.
  await app.waitFor(`return window.__heldPatches === 1`, 120_000);
  await app.waitFor(
    `return document.querySelector(".studio-upload progress")?.value > 0`,
  );
  const percent = await app.execute(
    `return document.querySelector(".studio-upload progress").value`,
  );
  assert.ok(percent > 0 && percent < 100, `progress midway: ${percent}`);
  await app.shot(`studio-upload-midway-${lineId}`, ".studio-upload", "center");
  await app.clickButton("Upload pausieren");
  await app.waitFor(
    `return document.querySelector(".studio [role=alert]")?.textContent`,
  );
  assert.equal(
    await app.alert(),
    "Upload pausiert. Dieselbe Datei später erneut auswählen.",
  );
  assert.equal(
    await app.execute(`return !!document.querySelector(".studio-upload")`),
    false,
  );

  // The server holds the first chunk of an open upload; the row is not complete.
  const record = await app.execute(
    `return Object.keys(localStorage).filter((k) => k.startsWith("tus::")).map((k) => JSON.parse(localStorage.getItem(k)))`,
  );
  assert.equal(record.length, 1, "one resumption record");
  assert.equal(await tusOffset(member, record[0].uploadUrl), chunk);
  const row = await stack.admin
    .from("takes")
    .select("upload_complete,selected")
    .eq("session_id", session)
    .eq("line_id", lineId)
    .single();
  assert.deepEqual(row.data, { upload_complete: false, selected: false });

  // Again: the same take is registered again and the upload continues at the server's offset.
  await app.execute(
    `window.__holdPatches = false; window.__uploadLog.length = 0;`,
  );
  await app.clickButton("Hochladen & auswählen", ".studio-takes");
  await app.waitFor(
    `return document.querySelector(".studio-takes")?.textContent.includes("Für den Mix ausgewählt")`,
    120_000,
  );
  assert.deepEqual(await app.execute(`return window.__uploadLog`), [
    "HEAD",
    `PATCH ${chunk}`,
  ]);
  assert.deepEqual(
    await app.execute(
      `return Object.keys(localStorage).filter((k) => k.startsWith("tus::"))`,
    ),
    [],
  );
}

async function recordAsMember(index) {
  const member = members[index];
  const part = `P${index + 1}`;
  const mine = linesOf(part);
  const tag = part.toLowerCase();
  const app = await startMemberApp({
    binary,
    artifactsDir,
    scratch: join(scratch, `app-${tag}`),
    pulseServer: pulse,
  });
  try {
    await app.signIn(member);
    await app.openSession(title);
    assert.equal(
      await app.text(".studio .subtitle"),
      `${part} · 0 von ${mine.length} Zeilen ausgewählt`,
    );
    assert.equal(
      await app.buttonEnabled("Alle meine Zeilen"),
      false,
      "locked before headphones and audio",
    );
    await app.shot(`studio-before-${tag}`);

    await app.tickHeadphones();
    await app.runAccepted("Pegel testen · 10 s");
    assert.equal(
      await app.text(".studio-level .hint"),
      "Beim Singen sollte der Pegel unter 90 % bleiben.",
    );

    // Calibration on the loopback: the clicks come back, the measured offset fills the field.
    await app.runAccepted("Mit Klick kalibrieren");
    const status = (await app.invoke("audio_status")).value;
    assert.equal(typeof status.latencyMs, "number", JSON.stringify(status));
    assert.ok(
      status.latencyMs >= 0 && status.latencyMs < 500,
      `latency ${status.latencyMs}`,
    );
    assert.equal(
      await app.notice(),
      `Klick-Offset: ${status.latencyMs.toFixed(1)} ms. Mit „Offset speichern“ übernehmen.`,
    );
    const field = () =>
      app.execute(
        `const label = [...document.querySelectorAll(".studio label")].find((l) => l.textContent === "Latenz-Offset (ms)");
         return document.getElementById(label.htmlFor).value;`,
      );
    assert.equal(Number(await field()), status.latencyMs);
    const devices = (await app.invoke("audio_devices")).value;
    const key = `lyrafold.latency.${devices.defaultInput || "default"}.${devices.defaultOutput || "default"}`;
    assert.equal(
      await app.execute(`return localStorage.getItem(arguments[0])`, [key]),
      null,
    );
    await app.clickButton("Offset speichern");
    assert.equal(await app.notice(), "Offset für diese Geräte gespeichert.");
    assert.equal(
      Number(
        await app.execute(`return localStorage.getItem(arguments[0])`, [key]),
      ),
      status.latencyMs,
    );

    await app.clickButton("Instrumental laden");
    await app.waitText("Instrumental und Guide sind lokal bereit.", 60_000);
    assert.equal(await app.buttonEnabled("Alle meine Zeilen"), true);
    await app.shot(`studio-ready-${tag}`);

    let duringShot = false;
    await app.runAccepted("Alle meine Zeilen", {
      during: async () => {
        await app.waitFor(
          `return document.querySelector(".run-stage-countdown")?.textContent === "Du bist dran!"`,
          30_000,
        );
        if (!duringShot) await app.shot(`studio-during-${tag}`, ".run-stage", "center");
        duringShot = true;
      },
    });
    const takes = (
      await app.invoke("audio_takes", { userId: member.id, sessionId: session })
    ).value;
    // The run left one take per line.
    assert.deepEqual(takes.map((t) => t.lineId).sort(), [...mine].sort());
    // Each take is scored against the guide; the loopback hears the instrumental itself.
    for (const take of takes) {
      // The bridge hands objects over without their key order.
      assert.deepEqual(Object.keys(take.score ?? {}).sort(), [
        "bleedDb",
        "clipping",
        "inTunePercent",
        "medianCents",
        "peakDbfs",
        "timingMs",
        "tooQuiet",
      ]);
      assert.equal(typeof take.score.bleedDb, "number", JSON.stringify(take.score));
    }
    // The studio is back with the takes in view, each with its figures.
    await app.waitFor(
      `return document.querySelector(".studio-take-figures")?.textContent.includes("Instrumental im Mikrofon")`,
    );

    // Listening to the first line's take plays it without error.
    await app.chooseLine(mine[0]);
    await app.runAccepted("Anhören");
    await app.shot(`studio-after-run-${tag}`, ".studio-takes", "center");

    for (const lineId of mine) {
      if (lineId === "lang") await pausedUploadAndSelect(app, member, lineId);
      else await uploadAndSelect(app, lineId);
    }
    assert.equal(
      await app.text(".studio .subtitle"),
      `${part} · ${mine.length} von ${mine.length} Zeilen ausgewählt`,
    );
    await app.clickButton("Meine Stimme abgeben");
    await app.waitText(
      "Deine Stimme ist abgegeben. Der Host kann den Mix starten.",
    );
    await app.shot(`studio-after-${tag}`, ".studio [role=status]", "end");

    // The local take files, read before this app's scratch folder goes.
    const audio = join(app.env.XDG_DATA_HOME, "com.lyrafold.desktop", "audio");
    const local = new Map(
      takes.map((t) => [t.id, readFileSync(join(audio, `${t.id}.wav`))]),
    );
    results.push({ member, part, takes, local });
    console.log(`# ${part}: latency ${status.latencyMs} ms`);
  } catch (error) {
    await app.shot(`studio-failure-${tag}`).catch(() => undefined);
    throw error;
  } finally {
    await app.stop();
  }
}

test("the first member records, listens, uploads (paused once) and hands in", async () => {
  await recordAsMember(0);
});

test("the second member does the same in an app of their own", async () => {
  assert.equal(results.length, 1, "the first member got through");
  await recordAsMember(1);
});

test("each selected take on the server is the local file and holds the instrumental at its start", async () => {
  assert.equal(results.length, 2, "both members recorded");
  const players = await stack.admin
    .from("session_players")
    .select("part,finished")
    .eq("session_id", session)
    .order("part");
  assert.deepEqual(players.data, [
    { part: "P1", finished: true },
    { part: "P2", finished: true },
  ]);
  for (const { member, part, takes, local } of results) {
    const rows = await stack.admin
      .from("takes")
      .select("id,line_id,storage_path,upload_complete,start_sample")
      .eq("session_id", session)
      .eq("user_id", member.id)
      .eq("selected", true);
    assert.equal(rows.error, null);
    assert.deepEqual(
      rows.data.map((r) => r.line_id).sort(),
      linesOf(part).sort(),
    );
    for (const row of rows.data) {
      assert.equal(row.upload_complete, true);
      const stored = await download(stack.admin, "takes", row.storage_path);
      assert.ok(local.has(row.id), `${row.id} was recorded in this app`);
      assert.ok(
        stored.equals(local.get(row.id)),
        `${part}/${row.line_id}: stored object = local file`,
      );
      const take = takes.find((t) => t.id === row.id);
      assert.equal(Number(row.start_sample), take.songStartSample);
      const samples = mono(readWav(stored).channels);
      assert.equal(samples.length, take.durationSamples);
      // One second from the middle of the take, searched ±10 ms around start_sample.
      const length = Math.min(48_000, samples.length);
      const from = Math.floor((samples.length - length) / 2);
      const found = bestLag(samples, instrumental, take.songStartSample, {
        from,
        length,
      });
      console.log(
        `# ${part}/${row.line_id}: lag ${found.lag}, correlation ${found.correlation.toFixed(4)}`,
      );
      // The loopback has no residual delay: the take sits exactly the used latency late (how
      // well calibrations agree is the native loopback tests' question).
      assert.ok(
        Math.abs(found.lag - take.latencyOffsetSamples) <= 1,
        `${part}/${row.line_id}: instrumental at lag ${found.lag}, latency ${take.latencyOffsetSamples}`,
      );
      assert.ok(
        found.correlation > 0.9,
        `${part}/${row.line_id}: correlation ${found.correlation}`,
      );
    }
  }
});
