// Sessions in Chromium against the preview build: three members cast a song, an outsider sees
// nothing, a two-voice chart spread over four voices, and a lobby of eight.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { bench, expectAccessible, launchBrowser, newPage, screenshot, type TestUser } from "./bench";
import { signIn } from "./libraryFixtures";
import { bandOf, castEntry, chartOf, openSessions, readySong } from "./sessionFixtures";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => browser?.close());

const staleReadyText =
  "Die Besetzung hat sich gerade geändert. Bitte prüfe deinen Part und bestätige erneut.";
const live = { timeout: 20_000 };
// Several browsers on two shared cores need more than the bench's default minute.
const slowTest = 180_000;

async function signedIn(user: TestUser, size?: { width: number; height: number }): Promise<Page> {
  const page = await newPage(browser, size);
  await signIn(page, user);
  return page;
}

const badge = (page: Page) => page.locator(".session-badge");
const detail = (page: Page, part: string) => castEntry(page, part).locator(".cast-detail");

// Holds the page's reads (not its procedure calls) until the returned function is called.
async function holdReads(page: Page): Promise<() => Promise<void>> {
  const pattern = "**/rest/v1/**";
  const held: (() => Promise<void>)[] = [];
  await page.route(pattern, (route) => {
    if (route.request().method() === "GET") held.push(() => route.continue());
    else void route.continue();
  });
  return async () => {
    await page.unroute(pattern);
    // A read the page gave up meanwhile cannot be continued; that is fine.
    await Promise.all(held.map((go) => go().catch(() => undefined)));
  };
}

describe("a session for three", () => {
  it(
    "is created, joined, recast, readied and started live; an outsider sees nothing; the host cancels",
    async () => {
      const band = await bandOf("trio", 3);
      const [a, b, c] = band.members as [TestUser, TestUser, TestUser];
      const [outsider] = (await bandOf("outsider", 1)).members;
      await readySong(
        band,
        "Drei Stimmen",
        chartOf(
          "Drei Stimmen",
          ["P1", "P2", "P3"],
          [
            ["a1", 1, ["P1"]],
            ["b1", 3, ["P2"]],
            ["c1", 5, ["P3"]],
            ["all", 7, ["P1", "P2", "P3"]],
          ],
        ),
      );

      // A: from the library's ready song into the setup with that song chosen.
      const pageA = await signedIn(a);
      const song = pageA.locator("li.song").filter({ hasText: "Drei Stimmen" });
      await song.getByRole("button", { name: "Zusammen singen" }).click();
      await pageA.getByRole("heading", { name: "Eure nächsten Auftritte" }).waitFor();
      expect(await pageA.getByLabel("Song").locator("option:checked").textContent()).toBe("Drei Stimmen");
      await pageA.getByLabel("Stimmen").selectOption("3");
      await pageA.getByLabel("Dein Anzeigename").fill("Anna");
      await expectAccessible(pageA, "sessions-setup");
      await pageA.setViewportSize({ width: 840, height: 640 });
      await screenshot(pageA, "sessions-setup-840x640");
      await pageA.setViewportSize({ width: 1280, height: 880 });
      await pageA.getByRole("button", { name: "Session erstellen" }).click();
      await pageA.getByRole("heading", { name: "Eure Besetzung" }).waitFor();
      await expect.poll(() => badge(pageA).textContent(), live).toBe("Besetzung offen");
      await pageA.getByRole("button", { name: "Session-Link kopieren" }).click();
      await pageA.getByText("Link kopiert.", { exact: false }).waitFor();
      const link = await pageA.evaluate(() => navigator.clipboard.readText());
      expect(link).toMatch(new RegExp(`^${bench().servers[0]!.url}/#session=[0-9a-f-]{36}$`));

      // B: from the band's list.
      const pageB = await signedIn(b);
      await openSessions(pageB);
      await pageB.getByText("3 Stimmen · Besetzung offen").waitFor();
      await expectAccessible(pageB, "sessions-list");
      await pageB.setViewportSize({ width: 840, height: 640 });
      await screenshot(pageB, "sessions-list-840x640");
      await pageB.setViewportSize({ width: 1280, height: 880 });
      await pageB.getByRole("button", { name: "Session öffnen: Drei Stimmen" }).click();
      await pageB.getByRole("button", { name: "Mitsingen" }).waitFor();
      await pageB.getByLabel("Dein Anzeigename").fill("Ben");
      await pageB.getByRole("button", { name: "Mitsingen" }).click();
      await expect
        .poll(() => castEntry(pageB, "P2").locator(".cast-name").textContent(), live)
        .toBe("Ben (du)");

      // C: with the pasted link, by keyboard.
      const pageC = await signedIn(c);
      await openSessions(pageC);
      await pageC.getByLabel("Session-Link").focus();
      await pageC.keyboard.insertText(link);
      await pageC.keyboard.press("Enter");
      await pageC.getByRole("button", { name: "Mitsingen" }).waitFor();
      const nameC = pageC.getByLabel("Dein Anzeigename");
      await nameC.focus();
      await pageC.keyboard.insertText("Clara");
      await pageC.keyboard.press("Enter");
      await expect
        .poll(() => castEntry(pageC, "P3").locator(".cast-name").textContent(), live)
        .toBe("Clara (du)");
      await expect.poll(() => castEntry(pageA, "P3").locator(".cast-name").textContent(), live).toBe("Clara");
      expect(await pageA.getByRole("button", { name: "Aufnahme freigeben" }).isDisabled()).toBe(true);

      // C is ready; B's page misses the recast that follows and sends its old revision.
      await pageC.getByRole("button", { name: "Ich bin bereit" }).click();
      await expect.poll(() => detail(pageA, "P3").textContent(), live).toBe("Bereit");
      await expect
        .poll(() => pageB.getByRole("button", { name: "Ich bin bereit" }).isEnabled(), live)
        .toBe(true);
      const releaseB = await holdReads(pageB);
      await pageA.getByLabel("Part für Ben").selectOption("P3");
      await expect.poll(() => castEntry(pageA, "P3").locator(".cast-name").textContent(), live).toBe("Ben");
      expect(await castEntry(pageA, "P2").locator(".cast-name").textContent()).toBe("Clara");
      await pageB.getByRole("button", { name: "Ich bin bereit" }).click();
      await expect.poll(() => pageB.getByRole("alert").textContent(), live).toBe(staleReadyText);
      await releaseB();
      for (const page of [pageA, pageB, pageC]) {
        for (const part of ["P1", "P2", "P3"])
          await expect.poll(() => detail(page, part).textContent(), live).toMatch(/^Noch nicht bereit/);
      }
      await expect
        .poll(() => pageB.getByRole("heading", { name: /^Deine Zeilen/ }).textContent(), live)
        .toBe("Deine Zeilen · P3");

      // All ready; A starts; every page follows through the change feed, none reloads.
      for (const page of [pageA, pageB, pageC])
        await page.getByRole("button", { name: "Ich bin bereit" }).click();
      const start = pageA.getByRole("button", { name: "Aufnahme freigeben" });
      await expect.poll(() => start.isEnabled(), live).toBe(true);
      await expectAccessible(pageA, "sessions-lobby-ready");
      const navigations = await Promise.all(
        [pageA, pageB, pageC].map((page) =>
          page.evaluate(() => performance.getEntriesByType("navigation").length),
        ),
      );
      await start.click();
      for (const page of [pageA, pageB, pageC]) {
        await expect.poll(() => badge(page).textContent(), { timeout: 10_000 }).toBe("Aufnahme läuft");
        expect(await page.locator(".live-status").textContent()).toBe("Live verbunden");
      }
      expect(
        await Promise.all(
          [pageA, pageB, pageC].map((page) =>
            page.evaluate(() => performance.getEntriesByType("navigation").length),
          ),
        ),
      ).toEqual(navigations);
      await pageB
        .getByText("Aufnahmen funktionieren in der installierten Lyrafold-App für Mac und Windows.")
        .waitFor();
      expect(await detail(pageA, "P3").textContent()).toBe("0 / 2 Zeilen · Aufnahme offen");
      await expectAccessible(pageB, "sessions-recording");
      await pageB.setViewportSize({ width: 840, height: 640 });
      await screenshot(pageB, "sessions-recording-840x640");

      // A member of another band sees nothing of it.
      const pageD = await signedIn(outsider!);
      await openSessions(pageD);
      await pageD.getByLabel("Session-Link").fill(link);
      await pageD.getByRole("button", { name: "Session öffnen", exact: true }).click();
      await expect
        .poll(() => pageD.getByRole("alert").textContent(), live)
        .toBe("Diese Session ist nicht in deiner ausgewählten Gruppe verfügbar.");
      expect(await pageD.getByText("Drei Stimmen").count()).toBe(0);
      expect(await pageD.locator(".sessions").getByRole("list").count()).toBe(0);
      await expectAccessible(pageD, "sessions-not-in-band");

      // The host cancels; the view stays and shows it, the others see it live.
      await pageA.getByRole("button", { name: "Session absagen" }).click();
      await pageA
        .getByRole("dialog", {
          name: "Diese Session für alle absagen? Neue Aufnahmen sind danach nicht mehr möglich.",
        })
        .getByRole("button", { name: "Session absagen" })
        .click();
      for (const page of [pageA, pageB])
        await expect.poll(() => badge(page).textContent(), live).toBe("Abgesagt");
      expect(await pageA.getByRole("heading", { name: "Eure Besetzung" }).count()).toBe(1);
      for (const page of [pageA, pageB, pageC, pageD]) await page.context().close();
    },
    slowTest,
  );
});

describe("a session with more voices than its chart", () => {
  it(
    "shows the lines as the service spread them: solos in turn, shared lines for all",
    async () => {
      const band = await bandOf("spread", 2);
      const [a, b] = band.members as [TestUser, TestUser];
      await readySong(
        band,
        "Zwei Stimmen",
        chartOf(
          "Zwei Stimmen",
          ["P1", "P2"],
          [
            ["s1", 1, ["P1"]],
            ["s2", 2, ["P2"]],
            ["s3", 3, ["P1"]],
            ["s4", 4, ["P2"]],
            ["s5", 5, ["P1"]],
            ["both", 6, ["P1", "P2"]],
          ],
        ),
      );
      const pageA = await signedIn(a);
      await pageA.locator("li.song").getByRole("button", { name: "Zusammen singen" }).click();
      await pageA.getByLabel("Stimmen").selectOption("4");
      await pageA.getByLabel("Dein Anzeigename").fill("Anna");
      await pageA.getByRole("button", { name: "Session erstellen" }).click();
      const lines = (page: Page) =>
        page
          .getByRole("list", { name: /^Deine Zeilen/ })
          .getByRole("listitem")
          .allTextContents();
      await expect
        .poll(() => lines(pageA), live)
        .toEqual([
          "1.0 sZeile s1Dein Solo",
          "5.0 sZeile s5Dein Solo",
          "6.0 sZeile bothGemeinsam: P1 + P2 + P3 + P4",
        ]);
      expect(await pageA.getByText(/Chart-Version 1$/).count()).toBe(1);
      const pageB = await signedIn(b);
      await openSessions(pageB);
      await pageB.getByRole("button", { name: "Session öffnen: Zwei Stimmen" }).click();
      await pageB.getByRole("button", { name: "Mitsingen" }).waitFor();
      await pageB.getByLabel("Dein Anzeigename").fill("Ben");
      await pageB.getByRole("button", { name: "Mitsingen" }).click();
      await expect
        .poll(() => lines(pageB), live)
        .toEqual(["2.0 sZeile s2Dein Solo", "6.0 sZeile bothGemeinsam: P1 + P2 + P3 + P4"]);
      // Leaving returns to the list.
      await pageB.getByRole("button", { name: "Lobby verlassen" }).click();
      await pageB.getByRole("heading", { name: "Eure nächsten Auftritte" }).waitFor();
      await expect.poll(() => detail(pageA, "P2").textContent(), live).toBe("Noch frei");
      for (const page of [pageA, pageB]) await page.context().close();
    },
    slowTest,
  );
});

describe("a lobby of eight", () => {
  it(
    "shows every part with its player, and stays accessible at the window's smallest size",
    async () => {
      const band = await bandOf("octet", 8);
      const [host, ...others] = band.members;
      const parts = ["P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"];
      const chart = chartOf(
        "Acht Stimmen",
        parts,
        Array.from({ length: 400 }, (_, i): [string, number, string[]] => [
          `l${i}`,
          i,
          i % 10 === 9 ? parts : [parts[i % 8]!],
        ]),
      );
      const song = await readySong(band, "Acht Stimmen", chart);
      const made = await host!.client.rpc("create_session", {
        p_song: song,
        p_version: 1,
        p_count: 8,
        p_name: "Host",
      });
      if (made.error) throw made.error;
      const names = ["Bea", "Cem", "Dana", "Emil", "Fritzi", "Gül", "Hannes"];
      for (const [i, member] of others.entries()) {
        const joined = await member.client.rpc("join_session", { p_session: made.data, p_name: names[i] });
        if (joined.error) throw joined.error;
        if (i % 2 === 0) {
          const ready = await member.client.rpc("set_session_ready", {
            p_session: made.data,
            p_ready: true,
            p_revision: 1,
          });
          if (ready.error) throw ready.error;
        }
      }
      const page = await signedIn(host!);
      await openSessions(page);
      await page.getByRole("button", { name: "Session öffnen: Acht Stimmen" }).click();
      await expect
        .poll(() => page.getByRole("list", { name: "Besetzung" }).getByRole("listitem").count(), live)
        .toBe(8);
      await expect
        .poll(() => page.getByRole("list", { name: "Deine Zeilen · P1" }).getByRole("listitem").count(), live)
        .toBe(90);
      expect(await detail(page, "P2").textContent()).toBe("Bereit");
      expect(await page.getByRole("button", { name: "Aufnahme freigeben" }).isDisabled()).toBe(true);
      await expectAccessible(page, "sessions-lobby-8");
      await page.screenshot({ path: `${bench().artifactsDir}/sessions-lobby-8-full.png`, fullPage: true });
      await page.setViewportSize({ width: 840, height: 640 });
      await screenshot(page, "sessions-lobby-8-840x640");
      // Keyboard: the host reaches a part choice and changes it without the mouse.
      await page.getByLabel("Part für Bea").focus();
      await page.keyboard.press("ArrowDown");
      await expect.poll(() => castEntry(page, "P3").locator(".cast-name").textContent(), live).toBe("Bea");
      await page.context().close();
    },
    slowTest,
  );
});
