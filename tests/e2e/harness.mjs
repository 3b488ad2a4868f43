// Drives the real desktop app through WebKitWebDriver under a private Xvfb.
//
//   const app = await startApp({ binary });        // Xvfb + driver + app, one WebDriver session
//   await app.execute("return document.title");    // also executeAsync, find, click, type, …
//   await app.screenshot("name");                  // PNG under the artifacts folder
//   await app.stop();                              // ends app, driver and Xvfb by PID
//
// Everything listens on 127.0.0.1; the app runs with XDG folders in a scratch directory so no
// test touches the real home folder.
import { execFileSync, spawn } from "node:child_process";
import {
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export class WebDriverError extends Error {
  constructor(command, status, value) {
    super(
      `${command}: HTTP ${status} ${value?.error ?? ""}: ${value?.message ?? JSON.stringify(value)}`,
    );
    this.status = status;
    this.value = value;
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A zombie still answers signal 0, but it has ended for our purposes.
export function alive(pid) {
  try {
    process.kill(pid, 0);
    return !/^State:\s+Z/m.test(readFileSync(`/proc/${pid}/status`, "utf8"));
  } catch {
    return false;
  }
}

// Direct children of a process, from /proc (the driver starts the app itself).
export function childPids(pid) {
  const children = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      const text = readFileSync(
        `/proc/${pid}/task/${task}/children`,
        "utf8",
      ).trim();
      if (text) children.push(...text.split(/\s+/).map(Number));
    }
  } catch {
    // gone already
  }
  return children;
}

export function descendantPids(pid) {
  const all = [];
  for (const child of childPids(pid)) all.push(child, ...descendantPids(child));
  return all;
}

async function stopPid(pid, graceMs = 3000) {
  if (!pid || !alive(pid)) return;
  try {
    process.kill(pid, "SIGTERM");
  } catch {
    return;
  }
  for (let waited = 0; waited < graceMs && alive(pid); waited += 50)
    await sleep(50);
  if (alive(pid)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // ended meanwhile
    }
  }
}

export async function startXvfb() {
  const xvfb = spawn(
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
    {
      stdio: ["ignore", "ignore", "pipe", "pipe"],
    },
  );
  let stderr = "";
  xvfb.stderr.on("data", (chunk) => (stderr += chunk));
  const display = await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(
      () => reject(new Error(`Xvfb did not start: ${stderr}`)),
      15000,
    );
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    xvfb.once("exit", (code) =>
      reject(new Error(`Xvfb exited (${code}): ${stderr}`)),
    );
  });
  // Seen once under load: the display number arrived before clients could connect.
  for (let waited = 0; ; waited += 50) {
    try {
      execFileSync("xdpyinfo", ["-display", display], { stdio: "ignore" });
      break;
    } catch {
      if (waited > 10000) {
        await stopPid(xvfb.pid);
        throw new Error(`Xvfb ${display} accepts no clients: ${stderr}`);
      }
      await sleep(50);
    }
  }
  return { pid: xvfb.pid, display, stop: () => stopPid(xvfb.pid) };
}

async function startDriver(env) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=local"], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  driver.stdout.on("data", (chunk) => (log += chunk));
  driver.stderr.on("data", (chunk) => (log += chunk));
  const url = `http://127.0.0.1:${port}`;
  for (let waited = 0; ; waited += 50) {
    try {
      const response = await fetch(`${url}/status`);
      if (response.ok) break;
    } catch {
      // not listening yet
    }
    if (waited > 15000 || driver.exitCode !== null)
      throw new Error(`WebKitWebDriver did not start: ${log}`);
    await sleep(50);
  }
  return { pid: driver.pid, url, log: () => log };
}

async function request(base, method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers:
      body === undefined
        ? {}
        : { "Content-Type": "application/json; charset=utf-8" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  const json = text ? JSON.parse(text) : {};
  if (!response.ok)
    throw new WebDriverError(`${method} ${path}`, response.status, json.value);
  return json.value;
}

// `prepare(env)` runs before the app starts, e.g. to put files into its XDG data folder.
export async function startApp({
  binary,
  args = ["--automation"],
  env = {},
  artifactsDir,
  prepare,
} = {}) {
  const scratch = mkdtempSync(join(tmpdir(), "lyrafold-e2e-"));
  const artifacts = artifactsDir ?? join(scratch, "artifacts");
  mkdirSync(artifacts, { recursive: true });
  const cleanups = [];
  const stopAll = async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
    cleanups.length = 0;
    // A web process may still flush its shader cache for a moment; a leftover scratch
    // folder is no test failure.
    try {
      rmSync(scratch, {
        recursive: true,
        force: true,
        maxRetries: 5,
        retryDelay: 200,
      });
    } catch (error) {
      console.warn(`scratch folder left behind: ${error.message}`);
    }
  };
  try {
    const xvfb = await startXvfb();
    cleanups.push(xvfb.stop);
    const appEnv = {
      ...process.env,
      DISPLAY: xvfb.display,
      XDG_DATA_HOME: join(scratch, "data"),
      XDG_CACHE_HOME: join(scratch, "cache"),
      XDG_CONFIG_HOME: join(scratch, "config"),
      XDG_RUNTIME_DIR: join(scratch, "runtime"),
      ...env,
    };
    delete appEnv.WAYLAND_DISPLAY;
    mkdirSync(appEnv.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
    if (prepare) await prepare(appEnv);
    const driver = await startDriver(appEnv);
    // The app is the driver's child: stop it first, then the driver.
    cleanups.push(async () => {
      const children = descendantPids(driver.pid);
      await stopPid(driver.pid);
      for (const pid of children) await stopPid(pid);
    });

    const started = Date.now();
    const session = await request(driver.url, "POST", "/session", {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary, args } },
      },
    });
    const sessionPath = `/session/${session.sessionId}`;
    const call = (method, path, body) =>
      request(driver.url, method, `${sessionPath}${path}`, body);
    const appPid = () => childPids(driver.pid)[0];

    const app = {
      display: xvfb.display,
      env: appEnv,
      artifacts,
      sessionStartedMs: Date.now() - started,
      appPid,
      driverLog: driver.log,
      call,
      navigate: (url) => call("POST", "/url", { url }),
      url: () => call("GET", "/url"),
      title: () => call("GET", "/title"),
      execute: (script, args = []) =>
        call("POST", "/execute/sync", { script, args }),
      executeAsync: (script, args = []) =>
        call("POST", "/execute/async", { script, args }),
      setScriptTimeout: (ms) => call("POST", "/timeouts", { script: ms }),
      find: async (css) =>
        (await call("POST", "/element", { using: "css selector", value: css }))[
          ELEMENT
        ],
      click: (element) => call("POST", `/element/${element}/click`, {}),
      type: (element, text) =>
        call("POST", `/element/${element}/value`, { text }),
      text: (element) => call("GET", `/element/${element}/text`),
      windowRect: () => call("GET", "/window/rect"),
      setWindowRect: (rect) => call("POST", "/window/rect", rect),
      async screenshot(name) {
        const png = Buffer.from(await call("GET", "/screenshot"), "base64");
        const file = join(artifacts, `${name}.png`);
        writeFileSync(file, png);
        return file;
      },
      // Resolves when `predicate` (a script returning a value) is truthy.
      async waitFor(script, timeoutMs = 10000) {
        const deadline = Date.now() + timeoutMs;
        for (;;) {
          const value = await app.execute(script);
          if (value) return value;
          if (Date.now() > deadline)
            throw new Error(`timed out waiting for: ${script}`);
          await sleep(50);
        }
      },
      async stop() {
        try {
          await request(driver.url, "DELETE", sessionPath);
        } catch {
          // the app may have closed itself already
        }
        await stopAll();
      },
    };
    return app;
  } catch (error) {
    await stopAll();
    throw error;
  }
}
