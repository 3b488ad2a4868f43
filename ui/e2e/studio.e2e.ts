// The recording studio in Chromium against the test devstack, with the native core replaced by a
// scripted stand-in at the bridge (`window.__LYRAFOLD__`): layout, the stage during a run, stems
// signed by the real storage, and accessibility. Real audio runs need the desktop window.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { expectAccessible, launchBrowser, newPage, screenshot, type TestUser } from "./bench";
import { signIn } from "./libraryFixtures";
import { bandOf, chartOf, openSessions, readySong } from "./sessionFixtures";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => browser?.close());

interface FakeAudio {
  status: Record<string, unknown>;
  takes: Record<string, unknown>[];
  calls: { name: string; args: Record<string, unknown> }[];
}

// Runs in the page before its scripts: answers native commands from `window.__fakeAudio`.
function installFakeBridge() {
  const state: FakeAudio = {
    status: { running: false, phase: "", positionMs: 0, peak: 0, error: "", takes: [], latencyMs: null },
    takes: [],
    calls: [],
  };
  const answers: Record<string, () => unknown> = {
    runtime_info: () => ({
      platform: "linux",
      architecture: "x86_64",
      version: "0.1.0",
      audioEngine: "fake",
    }),
    audio_status: () => state.status,
    audio_devices: () => ({
      defaultInput: "Eingebautes Mikrofon",
      defaultOutput: "Kopfhörer",
      inputs: ["Eingebautes Mikrofon", "USB-Interface"],
      outputs: ["Kopfhörer"],
    }),
    audio_takes: () => state.takes,
    audio_prepare: () => crypto.randomUUID(),
  };
  Object.assign(window, {
    __fakeAudio: state,
    __LYRAFOLD_DESKTOP__: true,
    __LYRAFOLD__: {
      invoke: (name: string, args: Record<string, unknown> = {}) => {
        state.calls.push({ name, args });
        return Promise.resolve(answers[name]?.() ?? null);
      },
      destroyWindow: () => Promise.resolve(),
    },
  });
}

const setStatus = (page: Page, status: Record<string, unknown>) =>
  page.evaluate((next) => {
    const fake = (window as unknown as { __fakeAudio: FakeAudio }).__fakeAudio;
    fake.status = { ...fake.status, ...next };
  }, status);

const nativeCalls = (page: Page) =>
  page.evaluate(() => (window as unknown as { __fakeAudio: FakeAudio }).__fakeAudio.calls);

function scoredTake(id: string, lineId: string, score: Record<string, unknown>) {
  return {
    createdAtMs: 1,
    id,
    userId: "u",
    sessionId: "s",
    lineId,
    durationSamples: 96_000,
    songStartSample: 0,
    latencyOffsetSamples: 0,
    score: {
      inTunePercent: 0,
      medianCents: 4,
      timingMs: 0,
      peakDbfs: -7.4,
      clipping: false,
      tooQuiet: false,
      bleedDb: null,
      ...score,
    },
  };
}

async function call(user: TestUser, name: string, args: Record<string, unknown>) {
  const { data, error } = await user.client.rpc(name, args);
  if (error) throw error;
  return data as unknown;
}

/** A two-voice session of `band` that has reached `recording`. */
async function recordingSession(a: TestUser, b: TestUser, song: string) {
  const session = (await call(a, "create_session", {
    p_song: song,
    p_version: 1,
    p_count: 2,
    p_name: "Anna",
  })) as string;
  await call(b, "join_session", { p_session: session, p_name: "Ben" });
  const row = await a.client.from("sessions").select("assignment_version").eq("id", session).single();
  if (row.error) throw row.error;
  const revision = (row.data as { assignment_version: number }).assignment_version;
  for (const member of [a, b])
    await call(member, "set_session_ready", { p_session: session, p_ready: true, p_revision: revision });
  await call(a, "start_session", { p_session: session });
  return session;
}

describe("the studio in the desktop shell", () => {
  it("loads the stems, follows a run on the stage and stays accessible before, during and after", async () => {
    const band = await bandOf("studio", 2);
    const [a, b] = band.members as [TestUser, TestUser];
    const plain = chartOf(
      "Studiolied",
      ["P1", "P2"],
      [
        ["one", 5, ["P1"]],
        ["two", 8, ["P2"]],
        ["both", 12, ["P1", "P2"]],
      ],
    );
    // Words that spell each line, so the stage lights them one by one.
    const chart = {
      ...plain,
      lines: plain.lines.map((line) => ({
        ...line,
        words: [
          { text: "Zeile", startMs: line.startMs, endMs: line.startMs + 400 },
          { text: line.id, startMs: line.startMs + 400, endMs: line.endMs },
        ],
      })),
    };
    const song = await readySong(band, "Studiolied", chart);
    await recordingSession(a, b, song);

    const page = await newPage(browser);
    await page.addInitScript(installFakeBridge);
    await signIn(page, a);
    await openSessions(page);
    await page.getByRole("button", { name: "Session öffnen: Studiolied" }).click();
    await page.getByRole("heading", { name: "Dein kleines Studio" }).waitFor();
    await page.getByRole("option", { name: "USB-Interface" }).waitFor({ state: "attached" });
    await expectAccessible(page, "studio-before");

    await page.getByRole("button", { name: "Instrumental laden" }).click();
    await page.getByText("Instrumental und Guide sind lokal bereit.").waitFor();
    const prepared = (await nativeCalls(page)).filter((c) => c.name === "audio_prepare");
    expect(prepared).toHaveLength(2);
    for (const { args } of prepared) {
      expect(String(args.url)).toMatch(
        /\/storage\/v1\/object\/sign\/stems\/.+\/(instrumental|vocals)\.wav\?token=/,
      );
      // The signed address really serves the stem.
      expect((await fetch(String(args.url))).status).toBe(200);
    }

    await page.getByLabel(/Ich nutze Kopfhörer/).check();
    await page.getByRole("button", { name: "Alle meine Zeilen" }).click();
    const request = (await nativeCalls(page)).find((c) => c.name === "audio_start")?.args.request;
    expect(request).toMatchObject({
      mode: "record",
      startMs: 1000,
      endMs: 13_200,
      lines: [{ id: "one" }, { id: "both" }],
    });

    // The stage takes the window: the settings step aside, the line sweeps word by word.
    await setStatus(page, { running: true, phase: "Aufnahme", positionMs: 2500, peak: 0.4 });
    const stage = page.getByRole("dialog", { name: "Bühne" });
    await stage.waitFor();
    const countdown = stage.locator(".run-stage-countdown");
    await expect.poll(() => countdown.textContent()).toBe("3");
    expect(await page.getByLabel("Mikrofon").count()).toBe(0);
    await expectAccessible(page, "studio-countdown");
    // How far each word is sung: its sung colour is clipped from the right by the rest.
    const sweeps = () =>
      stage.locator(".run-stage-sweep").evaluateAll((all) =>
        all.map((s) => {
          const rest = /inset\(\S+ ([\d.]+)%/.exec((s as HTMLElement).style.clipPath);
          return rest ? `${100 - Number(rest[1])}%` : "unclipped";
        }),
      );
    await setStatus(page, { positionMs: 5200 });
    await expect.poll(() => countdown.textContent()).toBe("Du bist dran!");
    await expect.poll(sweeps).toEqual(["50%", "0%"]);
    await setStatus(page, { positionMs: 5400 });
    await expect.poll(sweeps).toEqual(["100%", "0%"]);
    expect(await stage.locator(".run-stage-next").textContent()).toBe("Danach: Zeile both");
    await expectAccessible(page, "studio-during");
    await page.setViewportSize({ width: 840, height: 640 });
    await screenshot(page, "studio-stage-840x640");
    await page.keyboard.press("Escape");
    await expect
      .poll(async () => (await nativeCalls(page)).filter((c) => c.name === "audio_stop").length)
      .toBe(1);

    // The run leaves scored takes: two of the first line, one of the shared line.
    await page.evaluate(
      (takes) => {
        (window as unknown as { __fakeAudio: FakeAudio }).__fakeAudio.takes = takes;
      },
      [
        scoredTake("t1", "one", { inTunePercent: 72, timingMs: 38, bleedDb: -31 }),
        scoredTake("t2", "one", { inTunePercent: 91, timingMs: -6 }),
        scoredTake("t3", "both", { inTunePercent: 84, clipping: true }),
      ],
    );
    await setStatus(page, { running: false, phase: "Fertig", positionMs: 13_200 });
    await page.getByText("Treffsicherheit 91 %").waitFor();
    expect(await page.locator(".studio-take-suggested").count()).toBe(1);
    await page.locator(".studio-take-area").scrollIntoViewIfNeeded();
    await screenshot(page, "studio-take-figures");
    await expect.poll(() => page.locator(".studio-countdown").textContent()).toBe("♫");
    expect(await page.getByRole("button", { name: "Diese Zeile aufnehmen" }).isEnabled()).toBe(true);
    await screenshot(page, "studio-after-840x640");
    await expectAccessible(page, "studio-after");
    await page.context().close();
  });
});
