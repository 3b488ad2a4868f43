// The real app on a private PulseAudio loopback, driven from its page through the command bridge
// as the studio drives it: device list, a calibrate run followed through the status the shell
// pushes, and a record run polled with `audio_status` every 100 ms with one request in flight (as
// a bridge without pushes is followed), then the new takes listed and read back.
// The record run plays a known signal that a small server on the connected server's address
// (127.0.0.1:55421, held under the port lock) hands out as a signed storage object.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { wav16 } from "../../backend/devstack/worker-tests/material.ts";
import { startApp } from "./harness.mjs";
import { bestLag } from "./studio-audio.mjs";

const binary = process.env.LYRAFOLD_AUTOMATION_BINARY;
const artifactsDir = process.env.LYRAFOLD_ARTIFACTS_DIR;
assert.ok(binary, "LYRAFOLD_AUTOMATION_BINARY names the automation executable");
const repo = resolve(import.meta.dirname, "../..");
const serverOrigin = "http://127.0.0.1:55421";
const signedPath = "/storage/v1/object/sign/songs/referenz.wav";
const signedQuery = "?token=e2e-signatur";
const userId = "0b7c1d52-5c8e-4b8e-9a33-5a5a5a5a5a5a";
const sessionId = "7d2e9f10-3a4b-4c5d-9e6f-0c0c0c0c0c0c";
const rate = 48000;

// Five tones with a slow wobble: no period short enough to fool the lag search.
function testSignal(n) {
  const tones = [211.0, 523.3, 1171.7, 2293.1, 3607.9];
  const s = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    const t = i / rate;
    let v = 0;
    tones.forEach((f, k) => {
      v += Math.sin(
        2 * Math.PI * f * t + 0.7 * k + 0.3 * Math.sin(0.9 * t * (k + 1)),
      );
    });
    s[i] = 0.15 * v;
  }
  return s;
}

// The reference is served as a 16-bit mono WAV; comparisons use the values the app decodes.
const raw = testSignal(rate * 10);
const reference = raw.map((x) => Math.round(x * 32767) / 32768);

let pulseDir;
let pulseServer;
let storage;
const storageRequests = [];
let app;

before(async () => {
  pulseDir = mkdtempSync(join(tmpdir(), "lyrafold-pulse-"));
  pulseServer = execFileSync(
    join(repo, "scripts/pulse-fixture.sh"),
    ["start", pulseDir],
    { encoding: "utf8" },
  ).trim();
  const body = Buffer.from(wav16(rate, [Float32Array.from(raw)]));
  storage = createServer((request, response) => {
    storageRequests.push(request.url);
    if (request.method === "GET" && request.url === signedPath + signedQuery) {
      response.writeHead(200, {
        "Content-Type": "audio/wav",
        "Content-Length": body.length,
      });
      response.end(body);
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise((done, fail) => {
    storage.once("error", fail);
    storage.listen(55421, "127.0.0.1", done);
  });
  app = await startApp({
    binary,
    artifactsDir,
    env: { PULSE_SERVER: pulseServer },
  });
  await app.setScriptTimeout(90000);
  await app.waitFor(`return typeof window.__LYRAFOLD__?.invoke === "function"`);
});

after(async () => {
  await app?.stop();
  storage?.closeAllConnections();
  await new Promise((done) => (storage ? storage.close(done) : done()));
  if (pulseDir) {
    execFileSync(join(repo, "scripts/pulse-fixture.sh"), ["stop", pulseDir]);
    rmSync(pulseDir, { recursive: true, force: true });
  }
});

const invoke = (name, args) =>
  app.executeAsync(
    `const [name, args, done] = arguments;
     window.__LYRAFOLD__.invoke(name, args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error }));`,
    [name, args],
  );

// Starts a run and polls as the studio does: a 100 ms interval, ticks that fall due while an
// answer is outstanding are skipped. Resolves with every answer once `running` is false.
const pollRun = (request) =>
  app.executeAsync(
    `const [request, done] = arguments;
     const bridge = window.__LYRAFOLD__;
     const answers = [];
     let waiting = false;
     let skipped = 0;
     bridge.invoke("audio_start", { request }).then(() => {
       const timer = setInterval(() => {
         if (waiting) return void skipped++;
         waiting = true;
         const asked = performance.now();
         bridge.invoke("audio_status", {}).then(
           (status) => {
             const { takes, ...rest } = status;
             answers.push({ ...rest, asked, ms: performance.now() - asked });
             if (!status.running) {
               clearInterval(timer);
               done({ ok: true, answers, skipped, final: status });
             }
           },
           (error) => {
             clearInterval(timer);
             done({ ok: false, error: "audio_status: " + error });
           },
         ).finally(() => (waiting = false));
       }, 100);
     }, (error) => done({ ok: false, error: "audio_start: " + error }));`,
    [request],
  );

// Starts a run and follows the status the shell pushes: the current one first, then each change.
// Resolves with every push once `running` is false, and stops watching.
const watchRun = (request) =>
  app.executeAsync(
    `const [request, done] = arguments;
     const bridge = window.__LYRAFOLD__;
     const answers = [];
     let same = 0;
     let previous = "";
     bridge.invoke("audio_start", { request }).then(() => {
       const stop = bridge.watchStatus(
         (status) => {
           const text = JSON.stringify(status);
           if (text === previous) same++;
           previous = text;
           const { takes, ...rest } = status;
           answers.push({ ...rest, asked: performance.now(), ms: 0 });
           if (!status.running) {
             stop();
             done({ ok: true, answers, skipped: 0, same, final: status });
           }
         },
         (error) => {
           stop();
           done({ ok: false, error: "watchStatus: " + error });
         },
       );
     }, (error) => done({ ok: false, error: "audio_start: " + error }));`,
    [request],
  );

const runs = [];

// One run, followed to its end: it must be accepted the first time.
async function runOnce(request, phase, follow = pollRun) {
  const started = Date.now();
  const run = await follow(request);
  assert.equal(run.ok, true, run.error);
  checkPolling(run, phase);
  runs.push({ mode: request.mode, ms: Date.now() - started, run });
  return run;
}

function checkPolling(run, phase) {
  const { answers, final } = run;
  // audio_start has reset the record before it answers; no run here ends within one tick.
  assert.equal(answers[0].running, true, "the first poll sees the run");
  const phases = new Set(answers.map((a) => a.phase));
  for (const seen of phases)
    assert.ok(
      ["Lade Audio …", phase, final.phase].includes(seen),
      `unexpected phase ${seen}`,
    );
  assert.equal(final.running, false);
  const during = answers.filter((a) => a.running && a.phase === phase);
  for (let i = 1; i < during.length; i++)
    assert.ok(
      during[i].positionMs >= during[i - 1].positionMs,
      "positionMs runs backwards",
    );
}

function pollFigures(run) {
  const times = run.answers.map((a) => a.ms).sort((a, b) => a - b);
  const gaps = run.answers
    .slice(1)
    .map((a, i) => a.asked - run.answers[i].asked)
    .sort((a, b) => a - b);
  const median = (list) => list[Math.floor(list.length / 2)] ?? NaN;
  return `${run.answers.length} polls, answer median ${median(times).toFixed(1)} ms max ${times.at(-1).toFixed(1)} ms, interval median ${median(gaps).toFixed(1)} ms max ${gaps.at(-1)?.toFixed(1)} ms, ${run.skipped} ticks skipped`;
}

let devices;
let latencyMs;

test("audio_devices lists the loopback sink and the default source through the bridge", async () => {
  const answer = await invoke("audio_devices", {});
  assert.equal(answer.ok, true, answer.error);
  devices = answer.value;
  // The monitor's description comes from the server (in its language); only the native
  // sound-server host lists it, so this also shows which host the app chose.
  const sources = JSON.parse(
    execFileSync("pactl", ["--format=json", "list", "sources"], {
      encoding: "utf8",
      env: { ...process.env, PULSE_SERVER: pulseServer },
    }),
  );
  const monitor = sources.find((s) => s.name === "loop.monitor")?.description;
  assert.match(monitor ?? "", /Schleife/);
  assert.deepEqual(devices, {
    inputs: [monitor],
    outputs: ["Schleife"],
    defaultInput: monitor,
    defaultOutput: "Schleife",
  });
});

test("a calibrate run followed through the pushed status ends with a plausible latency", async () => {
  assert.ok(devices, "needs the device list");
  const run = await runOnce(
    {
      mode: "calibrate",
      guideGain: 0,
      input: devices.defaultInput,
      output: "Schleife",
      startMs: 0,
      endMs: 10000,
      latencyMs: 0,
      userId,
      sessionId,
      lines: [],
    },
    "Kalibrierung",
    watchRun,
  );
  const { final } = run;
  // Only changes are pushed, about one per 100 ms tick while the run goes.
  assert.equal(run.same, 0, "an unchanged status was pushed again");
  const seconds = (run.answers.at(-1).asked - run.answers[0].asked) / 1000;
  assert.ok(
    run.answers.length <= seconds * 10 + 3,
    `${run.answers.length} pushes in ${seconds.toFixed(1)} s`,
  );
  assert.equal(final.error, "");
  assert.equal(final.phase, "Fertig");
  assert.deepEqual(final.takes, []);
  assert.ok(
    run.answers.some((a) => a.running && a.phase === "Kalibrierung"),
    "the run was seen in progress",
  );
  // The loopback adds no delay the timestamps hide; a wrong clock would show whole milliseconds.
  latencyMs = final.latencyMs;
  assert.equal(typeof latencyMs, "number");
  assert.ok(latencyMs >= 0 && latencyMs < 5, `latency ${latencyMs} ms`);
  assert.ok(Math.abs(latencyMs * 48 - Math.round(latencyMs * 48)) < 1e-6);
  console.log(`calibrate: latencyMs=${latencyMs}; ${pollFigures(run)}`);
});

const lines = [
  { id: "zeile-1", startMs: 4100, endMs: 5100 },
  { id: "zeile-2", startMs: 5500, endMs: 6600 },
];

test("a record run of two lines leaves takes that hold the played signal at their song positions", async () => {
  assert.equal(typeof latencyMs, "number", "needs the calibrated latency");
  const before = await invoke("audio_takes", { userId, sessionId });
  assert.deepEqual(before, { ok: true, value: [] });

  const prepared = await invoke("audio_prepare", {
    url: serverOrigin + signedPath + signedQuery,
    origin: serverOrigin,
  });
  assert.equal(prepared.ok, true, prepared.error);
  assert.match(
    prepared.value,
    /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
  );
  assert.equal(
    storageRequests.filter((url) => url.startsWith("/storage/")).length,
    1,
  );

  // The studio's range: four seconds before the first line, 300 ms and the latency after the last.
  const request = {
    mode: "record",
    source: prepared.value,
    guideGain: 0,
    input: devices.defaultInput,
    output: "Schleife",
    startMs: lines[0].startMs - 4000,
    endMs: lines.at(-1).endMs + 300 + Math.max(0, latencyMs),
    latencyMs,
    userId,
    sessionId,
    lines,
  };
  const run = await runOnce(request, "Aufnahme");
  const { final } = run;
  assert.equal(final.error, "");
  assert.equal(final.phase, "Fertig");
  assert.ok(
    run.answers.some((a) => a.peak > 0.1),
    "the meter saw the loopback",
  );
  console.log(`record: ${pollFigures(run)}`);

  // Cut from 250 ms before each line to 300 ms after it, placed at its song position.
  const lambda = Math.round(latencyMs * 48);
  assert.deepEqual(
    final.takes.map((t) => [
      t.lineId,
      t.songStartSample,
      t.durationSamples,
      t.latencyOffsetSamples,
    ]),
    lines.map((l) => [
      l.id,
      (l.startMs - 250) * 48,
      (l.endMs - l.startMs + 550) * 48,
      lambda,
    ]),
  );
  // The list is ordered by creation time, then id; the takes of one run share their time.
  const listed = await invoke("audio_takes", { userId, sessionId });
  const byListOrder = [...final.takes].sort(
    (a, b) =>
      a.createdAtMs - b.createdAtMs || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0),
  );
  assert.deepEqual(listed, { ok: true, value: byListOrder });

  for (const take of final.takes) {
    const read = await app.executeAsync(
      `const [id, userId, done] = arguments;
       window.__LYRAFOLD__.invoke("audio_read_take", { id, userId }).then((buffer) => {
         const bytes = new Uint8Array(buffer);
         let text = "";
         for (let i = 0; i < bytes.length; i += 0x8000)
           text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
         done({ binary: buffer instanceof ArrayBuffer, base64: btoa(text) });
       }, (error) => done({ error }));`,
      [take.id, userId],
    );
    assert.equal(read.binary, true, read.error);
    const samples = takeSamples(Buffer.from(read.base64, "base64"), take);
    const { lag, correlation: match } = bestLag(
      samples,
      reference,
      take.songStartSample,
      { range: 48 },
    );
    console.log(
      `${take.lineId}: lag ${lag} samples, normalised correlation ${match.toFixed(4)}`,
    );
    assert.ok(match > 0.95, `${take.lineId} holds the signal (${match})`);
    // The loopback has no residual delay: the take sits exactly the used latency late (how well
    // calibrations agree is the native loopback tests' question).
    assert.ok(
      Math.abs(lag - lambda) <= 1,
      `${take.lineId} is ${lag} samples off, latency ${lambda} samples`,
    );
  }
  console.log(
    `runs: ${runs.map((r) => `${r.mode} ${r.ms} ms ${r.run.final.error || "ok"}`).join("; ")}`,
  );
});

// The take WAV: mono 48 kHz 24-bit extensible, header of 68 bytes, samples low byte first.
function takeSamples(bytes, take) {
  assert.equal(bytes.toString("latin1", 0, 4), "RIFF");
  assert.equal(bytes.toString("latin1", 60, 64), "data");
  assert.deepEqual(
    [
      bytes.readUInt16LE(20),
      bytes.readUInt16LE(22),
      bytes.readUInt32LE(24),
      bytes.readUInt16LE(34),
    ],
    [0xfffe, 1, rate, 24],
  );
  assert.equal(bytes.length, 68 + 3 * take.durationSamples);
  const samples = new Float64Array(take.durationSamples);
  for (let i = 0; i < samples.length; i++)
    samples[i] = bytes.readIntLE(68 + 3 * i, 3) / 8388607;
  return samples;
}
