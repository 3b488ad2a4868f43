// The chart editor in Chromium against the preview build, under the desktop app's security
// policy: open a ready song's chart from the setlist, drag the region, type, split, merge,
// auto-assign and save; a concurrent save by another member; the server's own refusals.
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Chart } from "../src/charts/chartTypes";
import { bench, expectAccessible, launchBrowser, newPage, screenshot, serviceClient } from "./bench";
import { longLineText, readySong, rewrittenHeaderFlags, underAppPolicy, workerChart } from "./editorFixtures";
import { bandOfTwo, row, signIn, type Band } from "./libraryFixtures";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser(rewrittenHeaderFlags);
});
afterAll(async () => browser?.close());

const savedText = "Chart gespeichert. Neue Sessions verwenden diese Version.";
const lineList = (page: Page) => page.getByRole("list", { name: "Songzeilen" });
const lineEntries = (page: Page) => lineList(page).getByRole("listitem");
const field = (page: Page, label: string) => page.getByLabel(label, { exact: true });
const alertText = (page: Page) => page.getByRole("alert").first().textContent();

async function openEditor(page: Page, title: string) {
  await row(page, title).getByRole("button", { name: "Chart bearbeiten" }).click();
  await page.getByRole("heading", { name: "Zeile 1 bearbeiten" }).waitFor();
  await page.locator("[part~='region']").first().waitFor();
}

async function storedEdit(songId: string) {
  const { data, error } = await serviceClient(0)
    .from("chart_edits")
    .select("chart,version")
    .eq("song_id", songId)
    .single();
  if (error) throw error;
  return data as { chart: Chart; version: number };
}

// Moves the region by its body, as a mouse drag does.
async function dragRegion(page: Page, dx: number) {
  const box = await page.locator("[part~='region']").first().boundingBox();
  if (!box) throw new Error("region not drawn");
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + box.width / 2, y);
  await page.mouse.down();
  for (let step = 1; step <= 5; step++) await page.mouse.move(box.x + box.width / 2 + (dx * step) / 5, y);
  await page.mouse.up();
}

async function pressButton(page: Page, name: string) {
  await page.getByRole("button", { name, exact: true }).focus();
  await page.keyboard.press("Enter");
}

describe("the chart editor", () => {
  let band: Band;
  let page: Page;
  let song: { id: string };
  let violations: () => Promise<string[]>;

  beforeAll(async () => {
    band = await bandOfTwo("editor");
    song = await readySong(band, workerChart("Nachtlied"));
    page = await newPage(browser);
    violations = await underAppPolicy(page);
    await signIn(page, band.owner);
  });

  it("edits a chart from the setlist with mouse and keyboard and saves it as version 2", async () => {
    await openEditor(page, "Nachtlied");
    expect(await page.getByText("Version 1").count()).toBe(1);
    await expectAccessible(page, "editor-open");

    // Drag: the line keeps its length and moves later.
    await dragRegion(page, 120);
    await expect.poll(() => field(page, "Start (ms)").inputValue()).not.toBe("1000");
    const start = Number(await field(page, "Start (ms)").inputValue());
    const end = Number(await field(page, "Ende (ms)").inputValue());
    expect(start).toBeGreaterThan(1000);
    expect(end - start).toBe(3000);
    await page.getByText("Ungespeicherte Änderungen").waitFor();

    // Keyboard: the end field commits on Enter, the text as typed.
    await field(page, "Ende (ms)").fill(String(start + 2000));
    await field(page, "Ende (ms)").press("Enter");
    await expect.poll(() => field(page, "Ende (ms)").inputValue()).toBe(String(start + 2000));
    await field(page, "Zeilentext").pressSequentially("Wir singen heute Nacht");
    await lineList(page).getByText("Wir singen heute Nacht").waitFor();

    await pressButton(page, "Zeile teilen");
    await expect.poll(() => lineEntries(page).count()).toBe(10);
    await lineList(page).getByText("Wir singen", { exact: true }).waitFor();
    await lineList(page).getByText("heute Nacht", { exact: true }).waitFor();

    await pressButton(page, "Mit nächster verbinden");
    await expect.poll(() => lineEntries(page).count()).toBe(9);
    await lineList(page).getByText("Wir singen heute Nacht").waitFor();

    await page.getByLabel("Parts").selectOption("3");
    await pressButton(page, "Automatisch verteilen");
    await lineList(page)
      .getByText(/ s · P3$/)
      .first()
      .waitFor();

    await pressButton(page, "Chart speichern");
    await page.getByText(savedText).waitFor();
    await page.getByText("Version 2").waitFor();
    const saved = await storedEdit(song.id);
    expect(saved.version).toBe(2);
    expect(saved.chart.parts).toEqual(["P1", "P2", "P3"]);
    expect(saved.chart.lines[0]).toMatchObject({
      text: "Wir singen heute Nacht",
      startMs: start,
      endMs: start + 2000,
    });
    expect(await violations()).toEqual([]);
  });

  it("refuses a save over another member's newer version and recovers with Neu laden", async () => {
    const theirs = structuredClone((await storedEdit(song.id)).chart);
    theirs.lines[1]!.text = "Von Mitglied B";
    theirs.lines[1]!.words = [];
    const other = await band.member.client.rpc("save_chart", {
      p_song: song.id,
      p_version: 2,
      p_chart: theirs,
    });
    expect(other.error).toBeNull();

    await field(page, "Zeilentext").fill("Meine eigene Zeile");
    await pressButton(page, "Chart speichern");
    await expect
      .poll(() => alertText(page))
      .toMatch(/^Das Chart wurde inzwischen als Version 3 gespeichert\./);
    await expectAccessible(page, "editor-save-refused");
    expect(await field(page, "Zeilentext").inputValue()).toBe("Meine eigene Zeile");

    await pressButton(page, "Neu laden");
    await page
      .getByRole("dialog", { name: "Ungespeicherte Änderungen verwerfen und neu laden?" })
      .getByRole("button", { name: "Ja" })
      .click();
    await page.getByText("Version 3").waitFor();
    await lineList(page).getByText("Von Mitglied B").waitFor();
    expect(await field(page, "Zeilentext").inputValue()).toBe("Wir singen heute Nacht");
  });

  it.each([
    [
      "a changed song length",
      async (songId: string) => {
        const stored = await serviceClient(0)
          .from("song_charts")
          .select("chart")
          .eq("song_id", songId)
          .eq("version", 3)
          .single();
        const chart = (stored.data as { chart: Chart }).chart;
        const changed = await serviceClient(0)
          .from("song_charts")
          .update({ chart: { ...chart, song: { ...chart.song, durationMs: chart.song.durationMs + 1000 } } })
          .eq("song_id", songId)
          .eq("version", 3);
        if (changed.error) throw changed.error;
      },
      "Die Songlänge im Chart kann nicht geändert werden.",
    ],
    [
      "a song that is no longer ready",
      async (songId: string) => {
        const changed = await serviceClient(0)
          .from("songs")
          .update({ status: "processing" })
          .eq("id", songId);
        if (changed.error) throw changed.error;
      },
      "Das Chart kann erst bearbeitet werden, wenn der Song bereit ist.",
    ],
  ])("shows the server's refusal of %s and keeps the edit", async (_case, arrange, sentence) => {
    await arrange(song.id);
    await field(page, "Zeilentext").fill("Noch eine Fassung");
    await pressButton(page, "Chart speichern");
    await expect.poll(() => alertText(page)).toBe(sentence);
    expect(await field(page, "Zeilentext").inputValue()).toBe("Noch eine Fassung");
    expect(await page.getByText("Version 3").count()).toBe(1);
  });
});

describe("the chart editor's look", () => {
  it("shows a long line with its region at 840 × 640 and at full size", async () => {
    const band = await bandOfTwo("editor-look");
    await readySong(band, workerChart("Langes Lied", 120_000, 20));
    const page = await newPage(browser, { width: 840, height: 640 });
    await signIn(page, band.owner);
    await openEditor(page, "Langes Lied");
    // The list renders only the lines in view: the last one appears once the list is scrolled.
    await page.locator(".line-list-box").evaluate((box) => box.scrollTo(0, box.scrollHeight));
    await lineList(page).getByText(longLineText).click();
    await page.getByRole("heading", { name: "Zeile 21 bearbeiten" }).waitFor();
    await page.locator("[part~='region']").first().waitFor();
    // The region of a line late in the song is scrolled into the middle of the view.
    const region = await page.locator("[part~='region']").first().boundingBox();
    const view = await page
      .getByRole("group", { name: "Wellenform mit verschiebbaren Zeilengrenzen" })
      .boundingBox();
    expect(region && view).toBeTruthy();
    const middle = region!.x + region!.width / 2;
    expect(Math.abs(middle - (view!.x + view!.width / 2))).toBeLessThan(view!.width / 4);
    await page.evaluate(() => window.scrollTo(0, 0));
    await expectAccessible(page, "editor-long-line-840x640");
    await page.getByText("Wortzeiten verfeinern (35)").click();
    await expectAccessible(page, "editor-word-times-840x640");
    await page.setViewportSize({ width: 1280, height: 880 });
    await page.screenshot({ path: join(bench().artifactsDir, "editor-long-line-full.png"), fullPage: true });
    await screenshot(page, "editor-long-line-1280x880");
  });
});
