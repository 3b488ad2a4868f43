// Driving the recording studio in the real app window as a singer does: an app of its own per
// member (scratch HOME, XDG folders and downloads folder) on the private sound server, sign-in,
// the session, and runs that must be accepted the first time, at normal priority as on a desktop.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startApp } from "./harness.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** An app for one member: its own HOME, XDG folders and downloads folder, on `pulseServer`. */
export async function startMemberApp({
  binary,
  artifactsDir,
  scratch,
  pulseServer,
  env = {},
  args,
}) {
  const home = join(scratch, "home");
  const downloads = join(scratch, "downloads");
  mkdirSync(home, { recursive: true });
  mkdirSync(downloads, { recursive: true });
  const app = await startApp({
    binary,
    artifactsDir,
    ...(args && { args }),
    env: { HOME: home, PULSE_SERVER: pulseServer, ...env },
    prepare: (env) => {
      mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
      writeFileSync(
        join(env.XDG_CONFIG_HOME, "user-dirs.dirs"),
        `XDG_DOWNLOAD_DIR="${downloads}"\n`,
      );
    },
  });
  await app.setScriptTimeout(60_000);
  return Object.assign(app, studioSteps(app), { downloads });
}

function studioSteps(app) {
  const steps = {
    // Two animation frames: a screenshot then shows what the last update rendered.
    painted: () =>
      app.executeAsync(
        `requestAnimationFrame(() => requestAnimationFrame(arguments[0]))`,
      ),
    /** A screenshot with `css` (default: the studio's top) scrolled into view. */
    async shot(name, css = ".studio", block = "start") {
      await app.execute(
        `document.querySelector(arguments[0])?.scrollIntoView({ block: arguments[1] })`,
        [css, block],
      );
      await steps.painted();
      return app.screenshot(name);
    },
    text: (css) =>
      app.execute(
        `return document.querySelector(arguments[0])?.textContent ?? null`,
        [css],
      ),
    invoke: (name, args = {}) =>
      app.executeAsync(
        `const [name, args, done] = arguments;
         window.__LYRAFOLD__.invoke(name, args).then((value) => done({ value }), (error) => done({ error: String(error) }));`,
        [name, args],
      ),
    /** Clicks the element the script returns (marked, then clicked through WebDriver). */
    async clickWhere(script, args = []) {
      const found = await app.execute(
        `const el = (() => { ${script} })();
         if (!el) return false;
         document.querySelectorAll("[data-click]").forEach((e) => e.removeAttribute("data-click"));
         el.setAttribute("data-click", "1");
         el.scrollIntoView({ block: "center" });
         return true;`,
        args,
      );
      if (!found)
        throw new Error(`nothing to click: ${script} ${JSON.stringify(args)}`);
      await app.click(await app.find(`[data-click="1"]`));
    },
    clickButton: (name, within = "body") =>
      steps.clickWhere(
        `return [...document.querySelector(arguments[1]).querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0] || b.getAttribute("aria-label") === arguments[0]);`,
        [name, within],
      ),
    buttonEnabled: (name) =>
      app.execute(
        `const b = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]);
         return b ? !b.disabled : null;`,
        [name],
      ),
    async setField(label, value) {
      const id = await app.execute(
        `return [...document.querySelectorAll("label")].find((l) => l.textContent === arguments[0])?.htmlFor`,
        [label],
      );
      await app.type(await app.find(`[id="${id}"]`), value);
    },
    waitText: (text, timeoutMs = 20_000) =>
      app.waitFor(
        `return document.body.textContent.includes(${JSON.stringify(text)})`,
        timeoutMs,
      ),
    alert: () =>
      app.execute(
        `return document.querySelector(".studio [role=alert]")?.textContent ?? ""`,
      ),
    notice: () =>
      app.execute(
        `return document.querySelector(".studio [role=status]")?.textContent ?? ""`,
      ),
    running: () =>
      app.execute(
        `return [...document.querySelectorAll(".studio button")].some((b) => b.textContent.trim() === "Abbrechen")`,
      ),

    /** Signs in and waits until the library has chosen the member's band. */
    async signIn(member, band = "Band im Studio") {
      await app.waitFor(
        `return [...document.querySelectorAll("button")].some((b) => b.textContent === "Anmelden")`,
        30_000,
      );
      await steps.setField("E-Mail", member.email);
      await steps.setField("Passwort", member.password);
      await steps.clickButton("Anmelden");
      await app.waitFor(
        `return document.querySelector(".sidebar-email")?.textContent === ${JSON.stringify(member.email)}`,
        30_000,
      );
      await steps.waitText(band, 30_000);
    },

    async openSession(title) {
      await steps.clickWhere(
        `return [...document.querySelectorAll("nav button")].find((b) => b.textContent.trim() === "Sessions");`,
      );
      await app.waitFor(
        `return !!document.querySelector(${JSON.stringify(`[aria-label="Session öffnen: ${title}"]`)})`,
        20_000,
      );
      await steps.clickButton(`Session öffnen: ${title}`);
      await app.waitFor(
        `return [...document.querySelectorAll("h3")].some((h) => h.textContent.includes("Dein kleines Studio"))`,
        20_000,
      );
      // The device list has arrived once the microphone choice has more than "Systemstandard".
      await app.waitFor(
        `const label = [...document.querySelectorAll(".studio label")].find((l) => l.textContent === "Mikrofon");
         return label && document.getElementById(label.htmlFor)?.options.length > 1;`,
        20_000,
      );
    },

    async tickHeadphones() {
      await steps.clickWhere(
        `return [...document.querySelectorAll(".studio label")].find((l) => l.textContent.includes("Ich nutze Kopfhörer"))?.querySelector("input");`,
      );
      await app.waitFor(
        `return [...document.querySelectorAll(".studio label")].find((l) => l.textContent.includes("Ich nutze Kopfhörer"))?.querySelector("input").checked`,
      );
    },

    /** Chooses a line in "Zeile wählen" by its id. */
    async chooseLine(lineId) {
      await steps.clickWhere(
        `const label = [...document.querySelectorAll(".studio label")].find((l) => l.textContent === "Zeile wählen");
         return [...document.getElementById(label.htmlFor).options].find((o) => o.value === arguments[0]);`,
        [lineId],
      );
      await app.waitFor(
        `const label = [...document.querySelectorAll(".studio label")].find((l) => l.textContent === "Zeile wählen");
         return document.getElementById(label.htmlFor).value === ${JSON.stringify(lineId)}`,
      );
    },

    /**
     * Presses `button`, waits for the run to start and to end, and returns the error text (empty
     * when none). `during(app)` runs while the engine is running.
     */
    async runOnce(button, { timeoutMs = 120_000, during } = {}) {
      await steps.clickButton(button);
      await app.waitFor(
        `return [...document.querySelectorAll(".studio button")].some((b) => b.textContent.trim() === "Abbrechen")
            || !!document.querySelector(".studio [role=alert]")`,
        30_000,
      );
      if (during && (await steps.running())) await during(app);
      const deadline = Date.now() + timeoutMs;
      while (await steps.running()) {
        if (Date.now() > deadline)
          throw new Error(`the run of ${button} did not end`);
        await sleep(200);
      }
      // The poll that saw the end refreshes the takes and sets its texts right after.
      await sleep(400);
      return steps.alert();
    },

    /** A run that must end without an error; throws the engine's sentence otherwise. */
    async runAccepted(button, options = {}) {
      const error = await steps.runOnce(button, options);
      if (error) throw new Error(`${button}: ${error}`);
    },
  };
  return steps;
}
