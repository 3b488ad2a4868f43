// The interface in the real app window: the default configuration from a local devstack, sign-in,
// the state label and the close guard. The automation app's UI takes 127.0.0.1:55421 as its
// default server; this file starts PostgreSQL (free port) and that gateway, and stops both.
import assert from "node:assert/strict";
import { mkdirSync, rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { startDatabase } from "../../ui/e2e/database.ts";
import { startGateway } from "../../ui/e2e/gateway.ts";
import { alive, startApp } from "./harness.mjs";

const binary = process.env.LYRAFOLD_AUTOMATION_BINARY;
const artifactsDir = process.env.LYRAFOLD_ARTIFACTS_DIR;
assert.ok(binary, "LYRAFOLD_AUTOMATION_BINARY names the automation executable");
const repo = resolve(import.meta.dirname, "../..");
const serverUrl = "http://127.0.0.1:55421";
const email = `window-${Date.now().toString(36)}@example.org`;
const password = "Lyrafold-Fenster-2026";

let scratch;
let database;
let gateway;
let app;
before(async () => {
  // Under var/ like every cluster of the project: PostgreSQL runs as its own user and must reach it.
  scratch = join(repo, "var", `app-window-${process.pid}`);
  mkdirSync(scratch, { recursive: true });
  database = await startDatabase(repo, join(scratch, "pg"), "lyrafold_window");
  gateway = await startGateway({
    repo,
    varDir: join(scratch, "gateway"),
    pgPort: database.port,
    db: database.db,
    corsOrigins: [],
    port: 55421,
  });
  const signUp = await fetch(`${serverUrl}/auth/v1/signup`, {
    method: "POST",
    headers: {
      apikey: gateway.anonKey,
      Authorization: `Bearer ${gateway.anonKey}`,
      "Content-Type": "application/json",
    },
    body: JSON.stringify({ email, password }),
  });
  assert.equal(signUp.status, 200, await signUp.text());
  app = await startApp({ binary, artifactsDir });
  await app.setScriptTimeout(20000);
});
after(async () => {
  await app?.stop();
  await gateway?.stop();
  await database?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// Two animation frames: the screenshot then shows what the last update rendered.
const painted = () =>
  app.executeAsync(
    `requestAnimationFrame(() => requestAnimationFrame(arguments[0]))`,
  );
const text = (css) =>
  app.execute(
    `return document.querySelector(${JSON.stringify(css)})?.textContent ?? null`,
  );

async function setField(label, value) {
  // React listens to input events; WebDriver typing fills the field the same way a user does.
  const id = await app.execute(
    `return [...document.querySelectorAll("label")].find((l) => l.textContent === ${JSON.stringify(label)})?.htmlFor`,
  );
  const field = await app.find(`[id="${id}"]`);
  await app.type(field, value);
}

async function clickButton(name) {
  await app.execute(
    `const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]);
     button.setAttribute("data-click", "1");`,
    [name],
  );
  await app.click(await app.find(`button[data-click="1"]`));
  await app.execute(
    `document.querySelector('button[data-click="1"]')?.removeAttribute("data-click")`,
  );
}

test("the default configuration comes from the local devstack and the state label reads Desktop-App", async () => {
  await app.waitFor(
    `return document.querySelector("[data-testid=runtime-label]")?.textContent === "Desktop-App"`,
  );
  await app.waitFor(
    `return [...document.querySelectorAll("button")].some((b) => b.textContent === "Anmelden")`,
    20000,
  );
  const stored = await app.execute(
    `return localStorage.getItem("lyrafold.server")`,
  );
  assert.deepEqual(JSON.parse(stored), {
    url: serverUrl,
    key: gateway.anonKey,
    source: "auto",
  });
  await app.screenshot("app-window-entry");
});

test("a user signs in in the window", async () => {
  await setField("E-Mail", email);
  await setField("Passwort", password);
  await clickButton("Anmelden");
  await app.waitFor(
    `return document.body.textContent.includes("Zusammen klingt’s besser.")`,
    20000,
  );
  assert.equal(await text(".sidebar-email"), email);
  assert.equal(await text("h1"), "Was singt ihr heute?");
  await painted();
  await app.screenshot("app-window-library");
});

test("with audio busy a close request asks; Zurück zur App keeps the window", async () => {
  // Only the session screens set audioBusy; automation reaches the store directly.
  await app.execute(`window.__lyrafoldAppState.setState({ audioBusy: true })`);
  const closed = await app.executeAsync(
    `const done = arguments[0];
     window.__LYRAFOLD__.invoke("test_close_window", {}).then(() => done(true), (error) => done(String(error)));`,
  );
  assert.equal(closed, true);
  await app.waitFor(
    `return document.querySelector("[role=dialog]")?.textContent.includes("Ungespeicherte Änderungen")`,
  );
  assert.equal(
    await app.execute(`return document.activeElement?.textContent`),
    "Zurück zur App",
  );
  await painted();
  await app.screenshot("app-window-close-guard");
  await clickButton("Zurück zur App");
  await app.waitFor(`return document.querySelector("[role=dialog]") === null`);
  assert.ok(alive(app.appPid()), "the app still runs");
  assert.equal(await text("[data-testid=runtime-label]"), "Desktop-App");
});

test("with nothing open the window closes at once", async () => {
  await app.execute(`window.__lyrafoldAppState.setState({ audioBusy: false })`);
  const pid = app.appPid();
  await app
    .executeAsync(
      `const done = arguments[0];
     window.__LYRAFOLD__.invoke("test_close_window", {}).then(() => done(true), () => done(false));
     setTimeout(() => done(true), 500);`,
    )
    .catch(() => undefined);
  for (let waited = 0; alive(pid) && waited < 10000; waited += 100)
    await new Promise((r) => setTimeout(r, 100));
  assert.equal(alive(pid), false, "the app ended");
});
