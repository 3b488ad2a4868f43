// Lyrics in the chart editor, in Chromium against the preview build: paste lyrics onto the
// detected lines, undo, import an early LRC file and take the proposed shift, save; the browser
// says listening needs the desktop app. Screenshots of the dialog, the import result, the offset
// proposal and (with a stand-in for the desktop bridge) the tap mode.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Chart } from "../src/charts/chartTypes";
import { expectAccessible, launchBrowser, newPage, screenshot, serviceClient } from "./bench";
import { readySong, rewrittenHeaderFlags, underAppPolicy, workerChart } from "./editorFixtures";
import { bandOfTwo, row, signIn, type Band } from "./libraryFixtures";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser(rewrittenHeaderFlags);
});
afterAll(async () => browser?.close());

const lyrics = [
  "Wir fahren durch die Nacht",
  "und keiner hat gelacht",
  "",
  "die Lichter ziehen vorbei",
  "wir sind wieder frei",
  "ein Lied für dich und mich",
  "vergiss die Stunden nicht",
  "",
  "Refrain",
  "wir singen bis zum Morgen",
].join("\n");

// Eight detected lines and the voice singing in each of them, plus the last one.
function detectedChart(): Chart {
  const chart = workerChart("Nachtfahrt");
  const f0Hz = Array.from({ length: 4000 }, (_, i) => {
    const inLine = chart.lines.some((line) => i * 10 >= line.startMs && i * 10 < line.endMs - 400);
    return inLine && i % 25 < 20 ? 196 : 0;
  });
  return { ...chart, lines: chart.lines.slice(0, 8), referencePitch: { hopMs: 10, f0Hz } };
}

const entries = (page: Page) => page.getByRole("list", { name: "Songzeilen" }).getByRole("listitem");

async function storedChart(songId: string): Promise<Chart> {
  const { data, error } = await serviceClient(0)
    .from("chart_edits")
    .select("chart")
    .eq("song_id", songId)
    .single();
  if (error) throw error;
  return (data as { chart: Chart }).chart;
}

describe("lyrics in the chart editor", () => {
  let band: Band;
  let page: Page;
  let song: { id: string; waveformPath: string };

  beforeAll(async () => {
    band = await bandOfTwo("lyrics");
    song = await readySong(band, detectedChart());
    page = await newPage(browser);
    await underAppPolicy(page);
    await signIn(page, band.owner);
    await row(page, "Nachtfahrt").getByRole("button", { name: "Chart bearbeiten" }).click();
    await page.getByRole("heading", { name: "Zeile 1 bearbeiten" }).waitFor();
  });

  it("pastes lyrics onto the detected lines and undoes it in one step", async () => {
    expect(await page.getByText("Zum Anhören brauchst du die Desktop-App.").count()).toBe(1);
    await page.getByRole("button", { name: "Liedtext einfügen" }).click();
    await page.getByLabel("Liedtext", { exact: true }).fill(lyrics);
    await expectAccessible(page, "lyrics-paste-dialog");
    await page.getByRole("button", { name: "Einfügen", exact: true }).click();
    await page
      .getByText(/Zeilen? eingefügt|Füge|Ungültig/)
      .or(page.getByRole("alert"))
      .first()
      .waitFor();
    expect((await page.locator("[role=alert], [role=status]").allTextContents()).join(" | ")).toContain(
      "8 Zeilen eingefügt, 0 Zeilen neu angelegt.",
    );
    expect(await entries(page).count()).toBe(8);
    expect(await entries(page).first().textContent()).toContain("Wir fahren durch die Nacht");
    await page.getByRole("button", { name: "Rückgängig" }).click();
    await page.getByText("Änderung rückgängig gemacht.").waitFor();
    expect(await entries(page).count()).toBe(8);
    expect(await entries(page).first().textContent()).toContain("Leere Zeile");
  });

  it("imports an LRC file that lies early, offers the shift, takes it and saves", async () => {
    const lrc = [
      "[ti:Nachtfahrt]",
      ...lyrics
        .split("\n")
        .filter(Boolean)
        .slice(0, 8)
        .map((text, i) => {
          const at = (1000 + i * 4000 - 760) / 1000;
          return `[00:${at.toFixed(2).padStart(5, "0")}]${text}`;
        }),
      "[00:31.00]",
    ].join("\n");
    await page
      .locator("input[type=file]")
      .setInputFiles({ name: "nachtfahrt.lrc", mimeType: "text/plain", buffer: Buffer.from(lrc) });
    await page
      .getByText(/importiert/)
      .or(page.getByRole("alert"))
      .first()
      .waitFor();
    expect((await page.locator("[role=alert], [role=status]").allTextContents()).join(" | ")).toContain(
      "„nachtfahrt.lrc“ importiert: 8 Zeilen.",
    );
    await screenshot(page, "lyrics-import-result");
    const proposal = page.getByText(/^Der Liedtext liegt vermutlich 0,7\d s zu früh\. Verschieben\?$/);
    await proposal.waitFor();
    await expectAccessible(page, "lyrics-offset-proposal");
    await page.getByRole("button", { name: "Verschieben", exact: true }).click();
    expect(Number(await page.getByLabel("Start (ms)", { exact: true }).inputValue())).toBeGreaterThanOrEqual(
      950,
    );
    await page.getByRole("button", { name: "Chart speichern" }).click();
    await page.getByText("Chart gespeichert. Neue Sessions verwenden diese Version.").waitFor();
    const saved = await storedChart(song.id);
    expect(saved.lines.map((line) => line.text)).toEqual(lyrics.split("\n").filter(Boolean).slice(0, 8));
    expect(Math.abs(saved.lines[0]!.startMs - 1000)).toBeLessThanOrEqual(50);
  });

  it("shows the tap mode (desktop bridge stood in for, for the screenshot)", async () => {
    // The stand-in bridge never reads it, but the editor signs its address before preparing it.
    const instrumental = song.waveformPath.replace(/waveform\.json$/, "instrumental.wav");
    const stored = await serviceClient(0)
      .storage.from("stems")
      .upload(instrumental, Buffer.from("RIFF"), { contentType: "audio/wav" });
    if (stored.error) throw stored.error;
    const desktop = await newPage(browser);
    await underAppPolicy(desktop);
    await desktop.addInitScript(() => {
      const status = { running: true, phase: "Wiedergabe", positionMs: 2500, error: "" };
      (window as unknown as { __LYRAFOLD_DESKTOP__: boolean }).__LYRAFOLD_DESKTOP__ = true;
      (window as unknown as { __LYRAFOLD__: unknown }).__LYRAFOLD__ = {
        invoke: async (name: string) => {
          if (name === "runtime_info")
            return { name: "Lyrafold", version: "0", platform: "linux", desktop: true };
          if (name === "audio_prepare") return "a0000000-0000-4000-8000-000000000000";
          if (name === "audio_status") return status;
          if (name === "audio_devices")
            return { defaultInput: null, defaultOutput: null, inputs: [], outputs: [] };
          return null;
        },
        destroyWindow: async () => undefined,
      };
    });
    await signIn(desktop, band.owner);
    await row(desktop, "Nachtfahrt").getByRole("button", { name: "Chart bearbeiten" }).click();
    await desktop.getByRole("heading", { name: "Zeile 1 bearbeiten" }).waitFor();
    await desktop.getByRole("button", { name: "Timing tippen" }).click();
    const target = desktop.getByRole("group", { name: "Timing tippen" });
    await target.or(desktop.getByRole("alert")).first().waitFor();
    expect((await desktop.getByRole("alert").allTextContents()).join(" | ")).toBe("");
    await desktop.keyboard.press("Space");
    await screenshot(desktop, "lyrics-tap-mode");
    expect(await target.textContent()).toContain("1 von");
    await desktop.close();
  });
});
