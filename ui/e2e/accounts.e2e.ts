// Accounts, bands and the server connection in Chromium against the preview build.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  bench,
  expectAccessible,
  launchBrowser,
  newPage,
  password,
  screenshot,
  signUpUser,
  startServer,
  stopServer,
  uniqueEmail,
} from "./bench";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => browser?.close());

async function openApp(options?: { width: number; height: number }): Promise<Page> {
  const page = await newPage(browser, options);
  await page.goto(bench().previewUrl);
  await page.getByRole("button", { name: "Anmelden" }).waitFor();
  return page;
}

async function signUpInUi(page: Page, email: string): Promise<void> {
  await page.getByRole("button", { name: "Neu hier? Konto erstellen" }).click();
  await page.getByLabel("E-Mail").fill(email);
  await page.getByLabel("Passwort").fill(password);
  await page.getByRole("button", { name: "Konto erstellen" }).click();
  await page.getByText("Zusammen klingt’s besser.").waitFor();
}

async function signInInUi(page: Page, email: string, secret = password): Promise<void> {
  await page.getByLabel("E-Mail").fill(email);
  await page.getByLabel("Passwort").fill(secret);
  await page.getByRole("button", { name: "Anmelden" }).click();
}

describe("bands", () => {
  it("two users sign up; A founds a band and copies the invite; B joins with the pasted link", async () => {
    const pageA = await openApp();
    await expectAccessible(pageA, "entry");
    await signUpInUi(pageA, uniqueEmail("a"));
    await expectAccessible(pageA, "library-no-band");

    await pageA.getByLabel("Bandname").fill("Die Küchen-Chöre");
    await pageA.getByRole("button", { name: "Gruppe erstellen" }).click();
    const selectorA = pageA.getByLabel("Deine Band");
    await expect
      .poll(() => selectorA.locator("option:checked").textContent(), { timeout: 20_000 })
      .toBe("Die Küchen-Chöre");
    await pageA.getByRole("button", { name: "Freunde einladen" }).click();
    const link = await pageA
      .getByLabel("Einladungslink – 7 Tage gültig, ersetzt den vorherigen")
      .inputValue();
    expect(link).toMatch(new RegExp(`^${bench().servers[0]!.url}/#invite=[0-9a-f-]{36}$`));
    await pageA.getByRole("button", { name: "Kopieren" }).click();
    await pageA.getByRole("status").filter({ hasText: "Einladungslink kopiert." }).waitFor();
    const copied = await pageA.evaluate(() => navigator.clipboard.readText());
    expect(copied).toBe(link);
    await expectAccessible(pageA, "library-invite");

    const pageB = await openApp();
    await signUpInUi(pageB, uniqueEmail("b"));
    await pageB.getByLabel("Einladungslink oder Code").fill(copied.replace(/^http/, "HTTP"));
    await pageB.getByRole("button", { name: "Gruppe beitreten" }).click();
    const selectorB = pageB.getByLabel("Deine Band");
    await expect
      .poll(() => selectorB.locator("option:checked").textContent(), { timeout: 20_000 })
      .toBe("Die Küchen-Chöre");
    // Only the owner invites.
    expect(await pageB.getByRole("button", { name: "Freunde einladen" }).count()).toBe(0);
    await expectAccessible(pageB, "library-joined");
    await pageA.context().close();
    await pageB.context().close();
  });
});

describe("sign-in", () => {
  it("a wrong password shows its sentence and keeps the address", async () => {
    const user = await signUpUser(0, "wrong-password");
    const page = await openApp();
    await signInInUi(page, user.email, "nicht-das-passwort");
    await expect
      .poll(() => page.getByRole("alert").textContent(), { timeout: 20_000 })
      .toBe("E-Mail oder Passwort stimmen nicht. Bitte prüfe beide Angaben.");
    expect(await page.getByLabel("E-Mail").inputValue()).toBe(user.email);
    await expectAccessible(page, "sign-in-wrong-password");
    await page.context().close();
  });

  it("checks the fields in German beside each field, never in the web view's bubble", async () => {
    const page = await openApp();
    const email = page.getByLabel("E-Mail");
    await page.getByRole("button", { name: "Anmelden" }).click();
    const message = page.locator(".field-message");
    expect(await message.allTextContents()).toEqual([
      "Bitte fülle dieses Feld aus.",
      "Bitte fülle dieses Feld aus.",
    ]);
    expect(await email.getAttribute("aria-invalid")).toBe("true");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("type"))).toBe("email");
    // The message belongs to its field for screen readers.
    const described = (await email.getAttribute("aria-describedby")) ?? "";
    expect(await page.locator(`[id="${described}"]`).textContent()).toBe("Bitte fülle dieses Feld aus.");

    await page.getByRole("button", { name: "Neu hier? Konto erstellen" }).click();
    await email.fill("kein-at-zeichen");
    await page.getByLabel("Passwort").fill("kurz");
    await page.getByRole("button", { name: "Konto erstellen" }).click();
    expect(await message.allTextContents()).toEqual([
      "Bitte gib eine gültige E-Mail-Adresse ein.",
      "Bitte gib mindestens 12 Zeichen ein.",
    ]);
    await expectAccessible(page, "validation-message");
    // Corrected, the message goes.
    await email.fill("anna@example.org");
    expect(await message.allTextContents()).toEqual(["Bitte gib mindestens 12 Zeichen ein."]);
    await page.context().close();
  });

  it("the help dialog and the screens loaded on demand are accessible", async () => {
    const user = await signUpUser(0, "screens");
    const page = await openApp();
    await page.getByRole("button", { name: "So funktioniert Lyrafold" }).click();
    await page.getByRole("dialog", { name: "Euer erster gemeinsamer Song" }).waitFor();
    await expectAccessible(page, "help-dialog");
    await page.keyboard.press("Escape");
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("So funktioniert Lyrafold");
    await signInInUi(page, user.email);
    for (const [entry, text] of [
      ["Sessions", "Erst die Band, dann die Bühne."],
      ["Eure Mixe", "Wähle zuerst eine Band in der Songbibliothek."],
    ] as const) {
      await page.getByRole("navigation").getByRole("button", { name: entry }).click();
      await page.getByText(text).waitFor();
      await expectAccessible(page, `screen-${entry.toLowerCase().replace(" ", "-")}`);
    }
    await page.context().close();
  });
});

describe("server connection", () => {
  it("the offline banner appears when the server and the network go away and goes when they return", async () => {
    const user = await signUpUser(0, "offline");
    const page = await openApp();
    await signInInUi(page, user.email);
    await page.getByText("Zusammen klingt’s besser.").waitFor();
    const banner = page.getByText("Du bist offline.", { exact: false });
    expect(await banner.count()).toBe(0);
    await stopServer(0);
    try {
      await page.context().setOffline(true);
      await banner.waitFor();
      await expectAccessible(page, "offline");
    } finally {
      await startServer(0);
      await page.context().setOffline(false);
    }
    await banner.waitFor({ state: "detached" });
    // The server answers again: founding a band works.
    await page.getByLabel("Bandname").fill("Nach dem Ausfall");
    await page.getByRole("button", { name: "Gruppe erstellen" }).click();
    await expect
      .poll(() => page.getByLabel("Deine Band").locator("option:checked").textContent(), { timeout: 20_000 })
      .toBe("Nach dem Ausfall");
    await page.context().close();
  });

  it("connects by hand to a second server and signs in there", async () => {
    const second = bench().servers[1]!;
    const user = await signUpUser(1, "second");
    const page = await openApp({ width: 840, height: 640 });
    await screenshot(page, "entry-840x640");
    await page.getByRole("button", { name: "Einrichtung öffnen" }).click();
    await page.getByText("Server eingerichtet").waitFor();
    await expectAccessible(page, "setup");
    await page.getByLabel("Serveradresse").fill(`${second.url}/`);
    await page.getByLabel("Öffentlicher App-Schlüssel").fill(second.anonKey);
    await page.getByRole("button", { name: "Verbinden", exact: true }).click();
    await page.getByText("Server verbunden. Du kannst dich jetzt anmelden.").waitFor();
    const stored = await page.evaluate(() => localStorage.getItem("lyrafold.server"));
    expect(JSON.parse(stored ?? "")).toEqual({ url: second.url, key: second.anonKey });
    await signInInUi(page, user.email);
    await page.getByText("Zusammen klingt’s besser.").waitFor();
    await page.getByText(user.email).waitFor();
    await screenshot(page, "library-840x640");
    await page.context().close();
  });
});
