// What the library and the sign-in say when the server cannot be reached, and the library's
// loading, failed and empty states, in Chromium against the preview build.
import type { Browser, Page, Route } from "playwright-core";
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
} from "./bench";
import { bandOfTwo, signIn } from "./libraryFixtures";

const networkText = "Die Verbindung zum Server fehlt. Prüfe dein Internet und versuche es erneut.";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => browser?.close());

const alertText = (page: Page) =>
  expect.poll(() => page.getByRole("alert").first().textContent(), { timeout: 30_000 });

// The default server goes away for the body and always comes back.
async function withServerStopped(body: () => Promise<void>): Promise<void> {
  await stopServer(0);
  try {
    await body();
  } finally {
    await startServer(0);
  }
}

describe("without the server", () => {
  it("reading the library, a procedure and the band list fail in German; the band list offers a retry", async () => {
    const band = await bandOfTwo("offline-calls");
    const page = await newPage(browser);
    await signIn(page, band.owner);
    await page.getByText("Der erste Song gehört euch.").waitFor();
    await withServerStopped(async () => {
      await page.getByRole("button", { name: "Bibliothek aktualisieren" }).click();
      await alertText(page).toBe(networkText);
      await page.getByRole("button", { name: "Freunde einladen" }).click();
      await alertText(page).toBe(networkText);
      await page.getByRole("navigation").getByRole("button", { name: "Sessions" }).click();
      await page.getByRole("navigation").getByRole("button", { name: "Songbibliothek" }).click();
      await page.getByText("Deine Bands konnten nicht geladen werden.").waitFor({ timeout: 30_000 });
      await alertText(page).toBe(networkText);
      expect(await page.getByText("Deine Bands werden geladen …").count()).toBe(0);
      await expectAccessible(page, "band-list-failed");
    });
    await page.getByRole("button", { name: "Erneut versuchen" }).click();
    await page.getByText("Der erste Song gehört euch.").waitFor({ timeout: 30_000 });
    await page.context().close();
  });

  it("signing in says that the connection is missing", async () => {
    const user = await signUpUser(0, "offline-sign-in");
    const page = await newPage(browser);
    await page.goto(bench().previewUrl);
    await page.getByRole("button", { name: "Anmelden" }).waitFor();
    await withServerStopped(async () => {
      await page.getByLabel("E-Mail").fill(user.email);
      await page.getByLabel("Passwort").fill(password);
      await page.getByRole("button", { name: "Anmelden" }).click();
      await alertText(page).toBe(networkText);
      await expectAccessible(page, "sign-in-offline");
    });
    await page.context().close();
  });
});

describe("song list", () => {
  it("shows loading, failed and empty apart", async () => {
    const band = await bandOfTwo("song-states");
    const page = await newPage(browser);
    // The reads of the songs wait, then fail, then pass, as the test says.
    let mode: "hold" | "fail" | "pass" = "hold";
    const held: Route[] = [];
    await page.route("**/rest/v1/songs**", (route) => {
      if (mode === "hold") held.push(route);
      else if (mode === "fail") void route.abort("failed");
      else void route.continue();
    });
    await signIn(page, band.owner);
    await page.getByText("Die Songs werden geladen …").waitFor();
    expect(await page.getByText("Der erste Song gehört euch.").count()).toBe(0);
    await screenshot(page, "song-list-loading");
    mode = "fail";
    for (const route of held.splice(0)) await route.abort("failed");
    await page.getByText("Die Songs konnten nicht geladen werden.").waitFor({ timeout: 60_000 });
    expect(await page.getByText("Der erste Song gehört euch.").count()).toBe(0);
    await expectAccessible(page, "song-list-failed");
    mode = "pass";
    await page.getByRole("button", { name: "Erneut versuchen" }).click();
    await page.getByText("Der erste Song gehört euch.").waitFor({ timeout: 30_000 });
    await expectAccessible(page, "song-list-empty");
    await page.context().close();
  }, 180_000);
});
