// The real app window under Xvfb: embedded page from the custom scheme, module script, the
// command bridge with JSON, error and binary answers, a task command, clicks, window size and
// the close request with its veto.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { alive, startApp } from "./harness.mjs";

const binary = process.env.LYRAFOLD_AUTOMATION_BINARY;
const artifactsDir = process.env.LYRAFOLD_ARTIFACTS_DIR;
assert.ok(binary, "LYRAFOLD_AUTOMATION_BINARY names the automation executable");

let app;
before(async () => {
  app = await startApp({ binary, artifactsDir, prepare: storeTake });
  await app.setScriptTimeout(20000);
});
after(async () => app?.stop());

const invoke = (name, args) =>
  app.executeAsync(
    `const [name, args, done] = arguments;
     window.__LYRAFOLD__.invoke(name, args).then(
       // Keys are listed here: WebDriver's own serialisation does not keep their order.
       (value) => done({ ok: true, value, keys: value && typeof value === "object" ? Object.keys(value) : null }),
       (error) => done({ ok: false, error }));`,
    [name, args],
  );

test("the embedded start document loads from the custom scheme and its module runs", async () => {
  await app.waitFor(
    `return document.querySelector("[data-testid=runtime-label]")?.textContent === "Desktop-App"`,
  );
  assert.equal(await app.url(), "lyrafold://app/");
  const page = await app.execute(`return {
    title: document.title,
    lang: document.documentElement.lang,
    charset: document.characterSet,
    theme: document.querySelector('meta[name="theme-color"]')?.content,
    viewport: document.querySelector('meta[name="viewport"]')?.content,
    modules: document.querySelectorAll('script[type="module"]').length,
    styles: document.querySelectorAll('link[rel="stylesheet"]').length,
    desktop: window.__LYRAFOLD_DESKTOP__,
    secure: window.isSecureContext,
    crypto: typeof crypto.subtle?.digest === "function" && typeof crypto.randomUUID === "function",
    storage: (localStorage.setItem("lyrafold.e2e", "1"), localStorage.getItem("lyrafold.e2e")),
  }`);
  assert.deepEqual(page, {
    title: "Lyrafold",
    lang: "de",
    charset: "UTF-8",
    theme: "#5e3bc4",
    viewport: "width=device-width, initial-scale=1.0",
    modules: 1,
    // The start document's own, and the interface's, added when the entry module loads it.
    styles: 2,
    desktop: true,
    secure: true,
    crypto: true,
    storage: "1",
  });
  await app.screenshot("shell-start");
});

test("the scheme serves types, the security policy and the fallback chain", async () => {
  const served = await app.executeAsync(
    `const done = arguments[0];
     const entry = new URL(document.querySelector('script[type="module"]').src).pathname;
     const style = new URL(document.querySelector('link[rel="stylesheet"]').href).pathname;
     const probe = async (path) => {
       const response = await fetch(path);
       const body = await response.text();
       return { status: response.status, type: response.headers.get("Content-Type"), csp: response.headers.get("Content-Security-Policy"), start: body.includes('<div id="root"></div>') };
     };
     Promise.all([entry, entry + "/", style, "/sessions", "/", "/index.html", "/%zz", "/%E2%82"].map(probe)).then(done, (error) => done({ error: String(error) }));`,
  );
  const [entry, entrySlash, style, screen, root, index, badEscape, cutUtf8] = served;
  assert.equal(entry.status, 200);
  assert.equal(entry.type, "text/javascript");
  assert.deepEqual(entrySlash, entry);
  assert.equal(style.type, "text/css");
  for (const page of [screen, root, index, badEscape, cutUtf8])
    assert.deepEqual(page, { ...index, start: true });
  assert.equal(index.type, "text/html");
  assert.match(
    index.csp,
    /^default-src 'self'; connect-src 'self' lyrafold:\/\/app https: wss: /,
  );
  assert.match(index.csp, /object-src 'none'; base-uri 'self'$/);
});

test("runtime_info, errors and unknown commands travel through the real bridge", async () => {
  const info = await invoke("runtime_info", {});
  assert.deepEqual(info.keys, [
    "platform",
    "architecture",
    "version",
    "audioEngine",
  ]);
  assert.equal(info.value.version, "0.1.0");
  assert.equal(info.value.platform, "linux");

  const status = await invoke("audio_status", {});
  assert.deepEqual(status.value, {
    running: false,
    phase: "",
    positionMs: 0,
    peak: 0,
    error: "",
    takes: [],
    latencyMs: null,
  });
  assert.deepEqual(status.keys, [
    "running",
    "phase",
    "positionMs",
    "peak",
    "error",
    "takes",
    "latencyMs",
  ]);
  assert.deepEqual(await invoke("audio_release", {}), {
    ok: false,
    error: "Das Argument „id“ fehlt.",
  });
  assert.deepEqual(await invoke("test_throw", {}), {
    ok: false,
    error: "Der Befehl „test_throw“ ist an einem internen Fehler gescheitert.",
  });
  assert.equal((await invoke("runtime_info", {})).value.version, "0.1.0");
  assert.deepEqual(await invoke("no_such_command", {}), {
    ok: false,
    error: "Unbekannter Befehl „no_such_command“.",
  });
  // The app's chosen host answers (the lists depend on the machine's devices).
  const devices = await invoke("audio_devices", {});
  assert.equal(devices.ok, true, devices.error);
  assert.deepEqual(Object.keys(devices.value).sort(), [
    "defaultInput",
    "defaultOutput",
    "inputs",
    "outputs",
  ]);
  assert.ok(Array.isArray(devices.value.inputs) && Array.isArray(devices.value.outputs));
});

test("binary answers arrive as raw bytes", async () => {
  const check = await app.executeAsync(
    `const done = arguments[0];
     const started = performance.now();
     window.__LYRAFOLD__.invoke("test_bytes", { size: 300000 }).then((buffer) => {
       const bytes = new Uint8Array(buffer);
       let intact = buffer instanceof ArrayBuffer && bytes.length === 300000;
       for (let i = 4; intact && i < bytes.length; i++) intact = bytes[i] === i % 256;
       done({ intact, head: new TextDecoder().decode(bytes.slice(0, 4)), ms: performance.now() - started });
     }, (error) => done({ error }));`,
  );
  assert.equal(check.head, "RIFF", JSON.stringify(check));
  assert.equal(check.intact, true);
  console.log(`300000-byte answer in ${check.ms.toFixed(1)} ms`);
});

test("audio_read_take answers a stored take's WAV file as raw bytes", async () => {
  const check = await app.executeAsync(
    `const [id, userId, done] = arguments;
     window.__LYRAFOLD__.invoke("audio_read_take", { id, userId }).then((buffer) => {
       const bytes = new Uint8Array(buffer);
       let sum = 0;
       for (const b of bytes) sum = (sum + b) % 1000003;
       done({ binary: buffer instanceof ArrayBuffer, size: bytes.length, head: new TextDecoder().decode(bytes.slice(0, 4)), sum });
     }, (error) => done({ error }));`,
    [take.id, take.userId],
  );
  assert.deepEqual(check, {
    binary: true,
    size: takeWav.length,
    head: "RIFF",
    sum: checksum(takeWav),
  });
  assert.deepEqual(
    await invoke("audio_read_take", {
      id: take.id,
      userId: "0b7c1d52-5c8e-4b8e-9a33-222222222222",
    }),
    {
      ok: false,
      error: "Dieser Take gehört einem anderen Konto.",
    },
  );
  const listed = await invoke("audio_takes", {
    userId: take.userId,
    sessionId: take.sessionId,
  });
  assert.deepEqual(listed.value, [take]);
});

test("a task command answers later without blocking main-thread commands", async () => {
  const order = await app.executeAsync(
    `const done = arguments[0];
     const seen = [];
     const slow = window.__LYRAFOLD__.invoke("test_wait", { ms: 1500 }).then((v) => seen.push(["wait", v]));
     const fast = window.__LYRAFOLD__.invoke("runtime_info", {}).then(() => seen.push(["info"]));
     Promise.all([slow, fast]).then(() => done(seen), (error) => done({ error }));`,
  );
  assert.deepEqual(order, [
    ["info"],
    ["wait", { ms: 1500, mainThread: false }],
  ]);
});

test("clicks reach the page", async () => {
  const button = await app.find("button.help-button");
  await app.click(button);
  await app.waitFor(
    `return document.querySelector("[role=dialog]")?.textContent.includes("Euer erster gemeinsamer Song")`,
  );
  await app.screenshot("shell-help-open");
  await app.click(await app.find("button.modal-close"));
  await app.waitFor(`return document.querySelector("[role=dialog]") === null`);
});

test("the window has its title, initial size and minimum size", async () => {
  const props = mainWindowProperties(app.display);
  assert.match(props, /WM_NAME\(\w+\) = "Lyrafold"/);
  assert.match(props, /program specified minimum size: 840 by 640/);
  assert.match(props, /WM_WINDOW_ROLE\(STRING\) = "main"/);
  const rect = await app.windowRect();
  assert.equal(rect.width, 1280);
  assert.equal(rect.height, 880);
  await app.setWindowRect({ width: 500, height: 400 });
  const shrunk = await app.windowRect();
  assert.ok(
    shrunk.width >= 840 && shrunk.height >= 640,
    `window shrank to ${shrunk.width}×${shrunk.height}`,
  );
});

test("the page can veto a close request and later destroy the window", async () => {
  await app.execute(`window.__vetoes = 0;
    window.addEventListener("lyrafold:close-requested", (event) => { window.__vetoes++; event.preventDefault(); });`);
  assert.equal((await invoke("test_close_window", {})).ok, true);
  await app.waitFor(`return window.__vetoes === 1`);
  // Still open and answering.
  assert.equal((await invoke("runtime_info", {})).ok, true);

  const pid = app.appPid();
  assert.ok(pid, "the app runs as the driver's child");
  await app
    .execute(`window.__LYRAFOLD__.destroyWindow(); return true;`)
    .catch(() => {});
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline && alive(pid))
    await new Promise((r) => setTimeout(r, 50));
  assert.equal(alive(pid), false, "the app ended after destroyWindow");
});

// GTK also maps a hidden leader window with the same name: take the one whose role is "main".
function mainWindowProperties(display) {
  const tree = execFileSync(
    "xwininfo",
    ["-display", display, "-root", "-tree"],
    { encoding: "utf8" },
  );
  for (const [, id] of tree.matchAll(/^\s*(0x[0-9a-f]+) "Lyrafold"/gm)) {
    const props = execFileSync(
      "xprop",
      [
        "-display",
        display,
        "-id",
        id,
        "WM_NAME",
        "WM_NORMAL_HINTS",
        "WM_WINDOW_ROLE",
      ],
      {
        encoding: "utf8",
      },
    );
    if (props.includes('WM_WINDOW_ROLE(STRING) = "main"')) return props;
  }
  return tree;
}

// One take as the engine stores it: "<id>.wav" and "<id>.json" in the audio directory.
const take = {
  createdAtMs: 1765600000000,
  id: "5f0c6a8e-1d2b-4c3d-8e9f-0a1b2c3d4e5f",
  userId: "0b7c1d52-5c8e-4b8e-9a33-111111111111",
  sessionId: "7d2e9f10-3a4b-4c5d-9e6f-7a8b9c0d1e2f",
  lineId: "line-1",
  durationSamples: 48000,
  songStartSample: -2400,
  latencyOffsetSamples: 480,
};
const takeWav = wav(48000);

function wav(samples) {
  const data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i++)
    data.writeInt16LE(Math.round(8000 * Math.sin(i / 10)), i * 2);
  const header = Buffer.alloc(44);
  header.write("RIFF", 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write("WAVEfmt ", 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(48000, 24);
  header.writeUInt32LE(96000, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

function checksum(bytes) {
  let sum = 0;
  for (const b of bytes) sum = (sum + b) % 1000003;
  return sum;
}

function storeTake(env) {
  const audio = join(env.XDG_DATA_HOME, "com.lyrafold.desktop", "audio");
  mkdirSync(audio, { recursive: true });
  writeFileSync(join(audio, `${take.id}.wav`), takeWav);
  writeFileSync(join(audio, `${take.id}.json`), JSON.stringify(take));
}
