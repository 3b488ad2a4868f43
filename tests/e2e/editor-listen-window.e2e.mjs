// Listening in the chart editor in the real app window, on a private PulseAudio loopback, against
// PostgreSQL, the gateway on 55421 and the real worker: "Zeile anhören" prepares the song's stems
// through the engine's download cache and plays the selected line; the engine's position advances
// through that line, and "Stopp" ends the run.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { startMemberApp } from "./studio-app.mjs";
import {
  bandOf,
  generateSong,
  readySongByWorker,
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
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// The first line is the one the editor selects on opening.
const lines = [
  ["eins", 6000, 10000, ["P1"]],
  ["zwei", 11000, 15000, ["P1"]],
];

let scratch;
let pulse;
let stack;
let member;
let song;
let app;

before(async () => {
  scratch = join(repo, "var", `editor-listen-${process.pid}`);
  pulse = execFileSync(
    join(repo, "scripts/pulse-fixture.sh"),
    ["start", join(scratch, "pulse")],
    {
      encoding: "utf8",
    },
  ).trim();
  stack = await startStudioBackend({ repo, scratch, workerBinary });
  member = await signUp(stack, "clara");
  const band = await bandOf([member]);
  const bytes = generateSong(join(scratch, "song.wav"), 20);
  song = await readySongByWorker(stack, member, band, bytes, "Hörprobe");
  await saveChartWithLines(member, song, ["P1"], lines);
});

after(async () => {
  await app?.stop();
  await stack?.stop();
  if (scratch) {
    execFileSync(join(repo, "scripts/pulse-fixture.sh"), [
      "stop",
      join(scratch, "pulse"),
    ]);
    removeScratch(scratch);
  }
});

const status = async () => {
  const answer = await app.invoke("audio_status");
  assert.equal(answer.error, undefined, answer.error);
  return answer.value;
};

async function waitStatus(check, what, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const now = await status();
    if (check(now)) return now;
    if (Date.now() > deadline)
      throw new Error(`${what}: ${JSON.stringify(now)}`);
    await sleep(50);
  }
}

test("'Zeile anhören' plays the selected line through the sound server and 'Stopp' ends it", async () => {
  app = await startMemberApp({
    binary,
    artifactsDir,
    scratch: join(scratch, "app"),
    pulseServer: pulse,
  });
  await app.signIn(member);
  await app.execute(
    `window.__lyrafoldAppState.getState().openChart(arguments[0])`,
    [song.id],
  );
  await app.waitFor(
    `return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Zeile anhören" && !b.disabled)`,
    30_000,
  );

  await app.clickButton("Zeile anhören");
  // The stems are downloaded first; then the engine plays from the line's start.
  const first = await waitStatus(
    (s) => s.running && s.phase === "Wiedergabe" && s.positionMs >= 6000,
    "the line plays",
  );
  assert.ok(first.positionMs < 10000, JSON.stringify(first));
  await sleep(1000);
  const later = await status();
  assert.ok(later.running, JSON.stringify(later));
  // The position follows the sound: about a second on, within the line.
  assert.ok(
    later.positionMs - first.positionMs > 500,
    JSON.stringify({ first, later }),
  );
  assert.ok(later.positionMs <= 10000 + 500, JSON.stringify(later));
  await app.waitText("Stopp");
  await app.shot("editor-listening", ".editor");

  await app.clickButton("Stopp");
  const stopped = await waitStatus((s) => !s.running, "the run stops", 10_000);
  assert.equal(stopped.error, "", JSON.stringify(stopped));
  await app.waitFor(
    `return [...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Abspielen")`,
    10_000,
  );
});
