// The song library in Chromium against the preview build: a resumable upload that survives a
// pause and a closed page, live rows on a second member's screen, discard and retry, and the
// upload's behaviour when the server goes away or the sign-in can no longer be refreshed.
import { join } from "node:path";
import type { Browser, BrowserContext, Page, Request, Route } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  bench,
  expectAccessible,
  launchBrowser,
  newPage,
  screenshot,
  serviceClient,
  startServer,
  stopServer,
} from "./bench";
import {
  bandOfTwo,
  resumptionRecords,
  row,
  seedSongs,
  serverOffset,
  signIn,
  songOf,
  storedDigest,
  wavFile,
} from "./libraryFixtures";

const chunk = 6 * 1024 * 1024;
const pausedText = "Upload pausiert. Dieselbe Datei später erneut auswählen.";
const doneText = "Song hochgeladen. Die Verarbeitung startet automatisch.";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => browser?.close());

const isResumable = (url: string) => url.includes("/storage/v1/upload/resumable");

/** Records the protocol requests of the page: method and offset. */
function protocolLog(page: Page): string[] {
  const log: string[] = [];
  page.on("request", (request: Request) => {
    if (!isResumable(request.url()) || request.method() === "OPTIONS") return;
    const offset = request.headers()["upload-offset"];
    log.push(offset === undefined ? request.method() : `${request.method()} ${offset}`);
  });
  return log;
}

/** Holds every PATCH until released; returns the release. */
async function holdPatches(
  page: Page,
): Promise<{ held: () => number; release(action: "continue" | "abort"): Promise<void> }> {
  const routes: Route[] = [];
  let refusing = false;
  const handler = (route: Route) => {
    if (route.request().method() !== "PATCH") void route.continue();
    else if (refusing) void route.abort().catch(() => undefined);
    else routes.push(route);
  };
  await page.route("**/storage/v1/upload/resumable/**", handler);
  return {
    held: () => routes.length,
    async release(action) {
      // After an abort the page may retry before its pause takes hold; that retry must not reach
      // the server either, or the paused offset would depend on timing.
      if (action === "abort") refusing = true;
      else await page.unroute("**/storage/v1/upload/resumable/**", handler);
      for (const route of routes.splice(0))
        await (action === "continue" ? route.continue() : route.abort()).catch(() => undefined);
    },
  };
}

async function chooseAndUpload(page: Page, path: string) {
  await page.getByLabel("Audiodatei").setInputFiles(path);
  await page.getByRole("button", { name: "Song hochladen" }).click();
}

/** Checks accessibility and keeps the screen at full size (whole page) and at 840 × 640. */
async function shots(page: Page, name: string) {
  await expectAccessible(page, name);
  await page.screenshot({ path: join(bench().artifactsDir, `${name}-full.png`), fullPage: true });
  const size = page.viewportSize();
  await page.setViewportSize({ width: 840, height: 640 });
  await screenshot(page, `${name}-840x640`);
  if (size) await page.setViewportSize(size);
}

const alertText = (page: Page) => page.getByRole("alert").first().textContent();

describe("the road of a song", () => {
  it("pauses after the first chunk, resumes from the server's offset in a new page, and B sees it live", async () => {
    const band = await bandOfTwo("road");
    const file = await wavFile("Probe-Aufnahme.wav", 2 * chunk + 1_500_000);
    const contextA: BrowserContext = (await newPage(browser)).context();
    let pageA = contextA.pages()[0]!;
    await signIn(pageA, band.owner);
    await pageA.getByText("Der erste Song gehört euch.").waitFor();
    await pageA
      .getByText("Verbunden – Live-Daten werden geladen")
      .or(pageA.getByText("Live verbunden"))
      .first()
      .waitFor();
    await shots(pageA, "library-empty");

    const pageB = await newPage(browser);
    await signIn(pageB, band.member);

    // First attempt: the creation carries the first chunk; the PATCH of the second is held.
    const hold = await holdPatches(pageA);
    await chooseAndUpload(pageA, file.path);
    await expect.poll(hold.held, { timeout: 30_000 }).toBe(1);
    await pageA.getByText("Wird hochgeladen …").waitFor();
    const firstChunkPercent = `${Math.round((chunk / file.size) * 100)}%`;
    await expect.poll(() => pageA.locator(".upload-percent").textContent()).toBe(firstChunkPercent);
    await shots(pageA, "library-uploading");
    await pageA.getByRole("button", { name: "Pausieren" }).click();
    await hold.release("abort");
    await expect.poll(() => alertText(pageA), { timeout: 30_000 }).toBe(pausedText);
    await row(pageA, "Probe-Aufnahme").getByText("Upload noch offen").waitFor();
    await shots(pageA, "library-paused");

    const [record] = await resumptionRecords(pageA);
    expect(record).toBeDefined();
    expect(await serverOffset(band.owner, record!.uploadUrl)).toBe(chunk);
    // B sees the open upload live, and cannot discard it.
    await row(pageB, "Probe-Aufnahme").getByText("Upload noch offen").waitFor({ timeout: 5_000 });
    expect(await row(pageB, "Probe-Aufnahme").getByRole("button").count()).toBe(0);

    // The page closes; a new one in the same web view signs in and gets the same file.
    await pageA.close();
    pageA = await contextA.newPage();
    const log = protocolLog(pageA);
    await signIn(pageA, band.owner);
    await chooseAndUpload(pageA, file.path);
    await pageA.getByText(doneText).waitFor({ timeout: 60_000 });
    expect(log).toEqual(["HEAD", `PATCH ${chunk}`, `PATCH ${2 * chunk}`]);
    await row(pageA, "Probe-Aufnahme").getByText("Wartet auf Verarbeitung").waitFor();
    expect(await resumptionRecords(pageA)).toEqual([]);
    // Well inside the 15 s reload: the change arrived over the channel.
    await row(pageB, "Probe-Aufnahme").getByText("Wartet auf Verarbeitung").waitFor({ timeout: 5_000 });

    const song = await songOf(band.id, "Probe-Aufnahme");
    expect(song.upload_complete).toBe(true);
    expect(await storedDigest(song.original_path)).toBe(file.sha256);

    // The same file again: the backend's answer, and nothing is sent.
    const again = protocolLog(pageA);
    await chooseAndUpload(pageA, file.path);
    await expect
      .poll(() => alertText(pageA), { timeout: 30_000 })
      .toBe("Diesen Song gibt es in eurer Bibliothek schon: „Probe-Aufnahme“.");
    expect(again).toEqual([]);
    await contextA.close();
    await pageB.context().close();
  });

  it("the uploader discards an open upload and retries a failed song; a member can do neither", async () => {
    const band = await bandOfTwo("actions");
    await seedSongs(band, [
      { title: "Offen", status: "uploaded", upload_complete: false },
      { title: "Kaputt", status: "failed", error_message: "Die Datei ließ sich nicht lesen." },
    ]);
    const open = await songOf(band.id, "Offen");
    const pageA = await newPage(browser);
    await signIn(pageA, band.owner);
    const pageB = await newPage(browser);
    await signIn(pageB, band.member);
    for (const title of ["Offen", "Kaputt"]) {
      await row(pageB, title).waitFor();
      expect(await row(pageB, title).getByRole("button").count()).toBe(0);
    }
    await row(pageA, "Kaputt").getByText("Die Datei ließ sich nicht lesen.").waitFor();

    await row(pageA, "Kaputt").getByRole("button", { name: "Erneut verarbeiten" }).click();
    await row(pageA, "Kaputt").getByText("Wartet auf Verarbeitung").waitFor();
    await row(pageB, "Kaputt").getByText("Wartet auf Verarbeitung").waitFor({ timeout: 5_000 });

    await row(pageA, "Offen").getByRole("button", { name: "Upload verwerfen" }).click();
    await row(pageA, "Offen").waitFor({ state: "detached" });
    await row(pageB, "Offen").waitFor({ state: "detached", timeout: 5_000 });
    const left = await serviceClient(0).from("songs").select("id").eq("id", open.id);
    expect(left.data).toEqual([]);
    await pageA.context().close();
    await pageB.context().close();
  });
});

describe("in the app's own words", () => {
  it("draws the file choice itself and removes a broken song after its own question", async () => {
    const band = await bandOfTwo("remove");
    await seedSongs(band, [
      { title: "Kaputt", status: "failed", error_message: "Die Datei ließ sich nicht lesen." },
    ]);
    const broken = await songOf(band.id, "Kaputt");
    const page = await newPage(browser);
    await signIn(page, band.owner);
    const choice = page.locator(".file-choice");
    expect(await choice.textContent()).toBe("Audiodatei wählenKeine Datei gewählt");
    await screenshot(page, "file-choice-empty");
    const file = await wavFile("Mondlicht.wav", 50_000);
    await page.getByLabel("Audiodatei").setInputFiles(file.path);
    expect(await choice.textContent()).toBe("Audiodatei wählenMondlicht.wav");
    await expectAccessible(page, "file-choice-chosen");

    await row(page, "Kaputt").getByRole("button", { name: "Song entfernen" }).click();
    const dialog = page.getByRole("dialog", { name: "Song entfernen?" });
    await dialog.waitFor();
    await expectAccessible(page, "song-remove-dialog");
    await dialog.getByRole("button", { name: "Entfernen" }).click();
    await row(page, "Kaputt").waitFor({ state: "detached", timeout: 15_000 });
    const left = await serviceClient(0).from("songs").select("id").eq("id", broken.id);
    expect(left.data).toEqual([]);
    await page.context().close();
  });
});

describe("faults", () => {
  it("the server stops in the middle of a chunk and returns: the upload goes on by itself, byte for byte", async () => {
    const band = await bandOfTwo("outage");
    const file = await wavFile("Stromausfall.wav", 2 * chunk + 700_000);
    const page = await newPage(browser);
    await signIn(page, band.owner);
    const cdp = await page.context().newCDPSession(page);
    // Slow enough that a chunk takes seconds, so the stop lands inside one.
    await cdp.send("Network.emulateNetworkConditions", {
      offline: false,
      latency: 0,
      downloadThroughput: -1,
      uploadThroughput: 2 * 1024 * 1024,
    });
    const log = protocolLog(page);
    await chooseAndUpload(page, file.path);
    await expect.poll(() => log.some((entry) => entry.startsWith("PATCH")), { timeout: 30_000 }).toBe(true);
    await page.waitForTimeout(1_000);
    await stopServer(0);
    await page.waitForTimeout(1_500);
    await startServer(0);
    await page.getByText(doneText).waitFor({ timeout: 90_000 });
    // After the outage it asked the server where to go on, then continued from there.
    const resumedAt = log.indexOf("HEAD");
    expect(resumedAt).toBeGreaterThan(0);
    const song = await songOf(band.id, "Stromausfall");
    expect(await storedDigest(song.original_path)).toBe(file.sha256);
    await page.context().close();
  });

  it("a refused token refresh stops the upload with its sentence and keeps the resumption record", async () => {
    const band = await bandOfTwo("token");
    // Three requests: the held second one ends with the old token, the third needs a new one.
    const file = await wavFile("Abgelaufen.wav", 2 * chunk + 300_000);
    const page = await newPage(browser);
    await page.clock.install();
    await signIn(page, band.owner);
    await page.route("**/auth/v1/token?grant_type=refresh_token", (route) =>
      route.fulfill({ status: 503, contentType: "application/json", body: '{"message":"unavailable"}' }),
    );
    const hold = await holdPatches(page);
    await chooseAndUpload(page, file.path);
    await expect.poll(hold.held, { timeout: 30_000 }).toBe(1);
    // Two hours later by the page's clock: the access token has expired and cannot be renewed.
    await page.clock.fastForward("02:00:00");
    await hold.release("continue");
    await expect
      .poll(() => alertText(page), { timeout: 30_000 })
      .toBe("Bitte erneut anmelden und den Upload fortsetzen.");
    expect(await resumptionRecords(page)).toHaveLength(1);
    await page.context().close();
  });
});

describe("a full setlist", () => {
  it("shows every state of a song at both window sizes", async () => {
    const band = await bandOfTwo("full");
    await seedSongs(band, [
      { title: "Bohemian Rhapsody", artist: "Queen", duration_ms: 354_000 },
      { title: "Atemlos durch die Nacht", artist: "Helene Fischer", status: "processing", jobProgress: 62 },
      {
        title: "Wonderwall",
        artist: "Oasis",
        status: "failed",
        error_message: "Die Datei ist länger als sechs Minuten.",
      },
      { title: "Ohne Interpret", status: "uploaded", duration_ms: 61_000 },
      { title: "Halb hochgeladen", status: "uploaded", upload_complete: false },
      ...Array.from({ length: 7 }, (_, i) => ({
        title: `Song ${i + 1}`,
        artist: "Die Band",
        duration_ms: 180_000 + i * 7_000,
      })),
    ]);
    const page = await newPage(browser);
    await signIn(page, band.owner);
    await page.getByRole("heading", { name: "Eure Setlist 12" }).waitFor();
    await row(page, "Bohemian Rhapsody").getByText("Queen · 5:54").waitFor();
    await row(page, "Ohne Interpret").getByText("Unbekannter Interpret · 1:01").waitFor();
    await page.getByRole("progressbar", { name: "Verarbeitung Atemlos durch die Nacht" }).waitFor();
    await shots(page, "library-full");
    await page.context().close();
  });
});
