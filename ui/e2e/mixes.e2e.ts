// The mix panel, the reveal and the mix library in Chromium against the local backend. The native
// side is a simulated engine in the page (prepared ids, a listen run whose position follows the
// page's monotonic clock), so the reveal runs on the real server clock, procedures and feeds.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { expectAccessible, launchBrowser, newPage, serviceClient, type TestUser } from "./bench";
import { signIn, wavBytes } from "./libraryFixtures";
import { bandOf, chartOf, readySong } from "./sessionFixtures";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => browser?.close());

const live = { timeout: 30_000 };
const partialMixQuestion =
  "Noch nicht alle Stimmen sind abgegeben. Jetzt nur die bereits ausgewählten Takes mischen? Weitere Uploads sind danach gesperrt.";
const mixSavedNote = "Dieser Mix ist automatisch in der Mix-Bibliothek eurer Band gespeichert.";

interface SimulatedStart {
  delayMs: number;
  at: number;
}

// Runs in the page before its scripts: the desktop bridge with a simulated listen engine.
function simulatedDesktop() {
  let prepared = 0;
  let run: { zero: number; endMs: number; stopped: boolean } | null = null;
  const starts: SimulatedStart[] = [];
  (window as unknown as { __simulatedStarts: SimulatedStart[] }).__simulatedStarts = starts;
  const status = () => {
    const position = run ? performance.now() - run.zero : 0;
    const running = run !== null && !run.stopped && position < run.endMs;
    return { running, phase: running ? "Wiedergabe" : "Bereit", positionMs: position, error: "" };
  };
  window.__LYRAFOLD_DESKTOP__ = true;
  window.__LYRAFOLD__ = {
    async invoke(name: string, args: Record<string, unknown> = {}) {
      switch (name) {
        case "runtime_info":
          return { platform: "linux", architecture: "x86_64", version: "test", audioEngine: "simuliert" };
        case "audio_devices":
          return {
            defaultInput: null,
            defaultOutput: "Studio-Monitor",
            inputs: [],
            outputs: ["Studio-Monitor"],
          };
        case "audio_prepare":
          prepared += 1;
          return `00000000-0000-4000-8000-00000000000${prepared}`;
        case "audio_clock":
          // The simulated engine's clock is this page's monotonic clock.
          return { monotonicMs: performance.now() };
        case "server_clock": {
          // The engine's exchange with the real server clock: a few probes, the quickest counts.
          const { origin, key, token } = args as { origin: string; key: string; token: string };
          let best = { trip: Infinity, offset: 0, at: 0 };
          for (let i = 0; i < 6; i += 1) {
            const sent = performance.now();
            const answer = await fetch(`${origin}/rest/v1/rpc/server_clock`, {
              method: "POST",
              headers: { apikey: key, Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
              body: "{}",
            });
            if (!answer.ok) throw new Error("Serverzeit konnte nicht gemessen werden.");
            const server = Number(await answer.json());
            const received = performance.now();
            if (received - sent < best.trip)
              best = { trip: received - sent, offset: server - (sent + received) / 2, at: received };
          }
          return {
            offsetMs: best.offset,
            tripMs: best.trip,
            uncertaintyMs: best.trip / 2 + 0.5,
            takenAtMs: best.at,
            probes: 6,
            connections: 1,
            spentMs: 0,
          };
        }
        case "audio_start": {
          const request = args.request as { delayMs: number; startAtMs?: number; endMs: number };
          const zero = request.startAtMs ?? performance.now() + request.delayMs;
          starts.push({ delayMs: zero - performance.now(), at: Date.now() });
          run = { zero, endMs: request.endMs, stopped: false };
          return null;
        }
        case "audio_stop":
          if (run) run.stopped = true;
          return null;
        case "audio_status":
          return status();
        default:
          return null;
      }
    },
    async destroyWindow() {},
  };
}

async function desktopPage(user: TestUser): Promise<Page> {
  const page = await newPage(browser);
  await page.addInitScript(simulatedDesktop);
  await signIn(page, user);
  return page;
}

async function openSession(page: Page, id: string): Promise<void> {
  await page.evaluate((session) => {
    const store = (
      window as unknown as { __lyrafoldAppState: { getState(): { openSession(id: string): void } } }
    ).__lyrafoldAppState;
    store.getState().openSession(session);
  }, id);
}

// A session of two whose status the service role sets, as the worker and the procedures would.
async function sessionOfTwo(tag: string) {
  const band = await bandOf(tag, 2);
  const [host, member] = band.members as [TestUser, TestUser];
  const chart = chartOf(
    "Mondlicht",
    ["P1", "P2"],
    [
      ["l1", 1, ["P1"]],
      ["l2", 2, ["P2"]],
    ],
  );
  const song = await readySong(band, "Mondlicht", chart);
  const made = await host.client.rpc("create_session", {
    p_song: song,
    p_version: 1,
    p_count: 2,
    p_name: "Anna",
  });
  if (made.error) throw made.error;
  const session = made.data as string;
  const joined = await member.client.rpc("join_session", { p_session: session, p_name: "Ben" });
  if (joined.error) throw joined.error;
  const admin = serviceClient(0);
  const set = async (fields: Record<string, unknown>) => {
    const { error } = await admin.from("sessions").update(fields).eq("id", session);
    if (error) throw error;
  };
  return { band, host, member, session, admin, set };
}

describe("the mix and the reveal", () => {
  it("shows a failed mix, then the finished mix; two members join the reveal at the same moment", async () => {
    const world = await sessionOfTwo("reveal");
    const job = await world.admin
      .from("jobs")
      .insert({
        group_id: world.band.id,
        kind: "mix",
        session_id: world.session,
        status: "failed",
        progress: 40,
        error_message: "Der Mix ist fehlgeschlagen: Eine Aufnahme war nicht lesbar.",
      })
      .select("id")
      .single();
    if (job.error) throw job.error;
    await world.set({ status: "mixing", mix_job_id: (job.data as { id: string }).id });

    const host = await desktopPage(world.host);
    await openSession(host, world.session);
    await host.getByRole("heading", { name: "Der Mix braucht einen neuen Versuch" }).waitFor(live);
    await host.getByRole("button", { name: "Erneut versuchen" }).waitFor();
    await expectAccessible(host, "mix-failed");

    const base = `${world.band.id}/${world.session}`;
    for (const name of ["mix.wav", "mix.mp3"]) {
      const stored = await world.admin.storage
        .from("mixes")
        .upload(`${base}/${name}`, new Uint8Array(2048).fill(3));
      if (stored.error) throw stored.error;
    }
    const mix = await world.admin.from("mixes").insert({
      session_id: world.session,
      group_id: world.band.id,
      title: "Mondlicht",
      artist: "Die Testband",
      duration_ms: 61_000,
      wav_path: `${base}/mix.wav`,
      mp3_path: `${base}/mix.mp3`,
      credits: { l1: ["Anna"], l2: ["Ben"] },
    });
    if (mix.error) throw mix.error;
    await world.set({ status: "done" });
    const member = await desktopPage(world.member);
    await openSession(member, world.session);
    for (const page of [host, member]) {
      await page.getByRole("button", { name: "Player vorbereiten" }).click(live);
      await page.getByText("Player vorbereitet. Du kannst allein hören").waitFor(live);
    }
    await host.getByText(/^2 Player vorbereitet\./).waitFor(live);
    await expectAccessible(host, "reveal-prepared");

    await host.getByRole("button", { name: "Gemeinsamen Reveal starten" }).click();
    for (const page of [host, member]) await page.getByText("Der Vorhang öffnet sich in …").waitFor(live);
    await expectAccessible(member, "reveal-countdown");
    // Both runs start at the same wall moment: each start's local time plus its delay.
    const starts = await Promise.all(
      [host, member].map((page) =>
        page.evaluate(() => (window as unknown as { __simulatedStarts: SimulatedStart[] }).__simulatedStarts),
      ),
    );
    const moments = starts.map((list) => list[0]!.at + list[0]!.delayMs);
    expect(Math.abs(moments[0]! - moments[1]!)).toBeLessThan(100);
    await host.getByText("Eure Stimmen. Ein Song.").waitFor(live);
    await host.locator(".reveal-stage.playing").waitFor(live);
    await expectAccessible(host, "reveal-playing");

    // Navigation waits while audio plays; after "Stoppen" the member's library lists the mix.
    await member.getByRole("button", { name: "Stoppen" }).click();
    await member.getByText("Bereit für euren großen Moment?").waitFor(live);
    await member.getByRole("navigation").getByRole("button", { name: "Eure Mixe" }).click();
    const entry = member.getByRole("list", { name: "Eure Mixe" }).getByRole("listitem");
    await entry.first().waitFor(live);
    expect(await entry.first().textContent()).toMatch(
      /^MondlichtDie Testband · \d{1,2}\.\d{1,2}\.\d{4} · 1:01/,
    );
    await expectAccessible(member, "mix-library");
    await Promise.all([host.context().close(), member.context().close()]);
  }, 150_000);

  it("asks about a partial mix in the app's own dialog, by keyboard; the queue notice goes with the queue", async () => {
    const world = await sessionOfTwo("partialmix");
    await world.set({ status: "recording", started_at: new Date().toISOString() });
    // The host sings line 1 for real; Ben has not handed in.
    const take = crypto.randomUUID();
    const registered = await world.host.client.rpc("register_take", {
      p_id: take,
      p_session: world.session,
      p_line: "l1",
      p_samples: 48_000,
      p_start: 0,
      p_latency: 0,
      p_bytes: 144_068,
    });
    if (registered.error) throw registered.error;
    const answer = registered.data as { storage_path: string } | { storage_path: string }[];
    const path = (Array.isArray(answer) ? answer[0]! : answer).storage_path;
    const stored = await world.host.client.storage
      .from("takes")
      .upload(path, wavBytes(144_068), { contentType: "audio/wav" });
    if (stored.error) throw stored.error;
    for (const step of ["complete_take_upload", "select_take"]) {
      const done = await world.host.client.rpc(step, { p_take: take });
      if (done.error) throw done.error;
    }

    const page = await newPage(browser);
    await signIn(page, world.host);
    const nativeDialogs: string[] = [];
    page.on("dialog", (dialog) => {
      nativeDialogs.push(dialog.message());
      void dialog.dismiss();
    });
    await openSession(page, world.session);
    await page.getByRole("heading", { name: "Euer Mix, euer Geschmack" }).waitFor(live);
    await page.getByRole("button", { name: "Mix starten" }).click(live);
    const dialog = page.getByRole("dialog", { name: partialMixQuestion });
    await dialog.waitFor();
    await expectAccessible(page, "partial-mix-dialog");
    // Escape cancels: nothing is mixed.
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Mix starten");

    // The keyboard stays inside: "Abbrechen" first, Tab to the answer, Tab round again.
    await page.keyboard.press("Enter");
    await dialog.waitFor();
    const focused = () => page.evaluate(() => document.activeElement?.textContent);
    expect(await focused()).toBe("Abbrechen");
    await page.keyboard.press("Tab");
    expect(await focused()).toBe("Jetzt mischen");
    await page.keyboard.press("Tab");
    expect(await focused()).toBe("Abbrechen");
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("Enter");
    await page.getByText(/% · (Warteschlange|Verarbeitung)/).waitFor(live);
    expect(nativeDialogs).toEqual([]);

    // The worker delivers: the finished mix shows, and no word of a queue remains.
    const base = `${world.band.id}/${world.session}`;
    for (const name of ["mix.wav", "mix.mp3"]) {
      const file = await world.admin.storage
        .from("mixes")
        .upload(`${base}/${name}`, new Uint8Array(2048).fill(3));
      if (file.error) throw file.error;
    }
    const mix = await world.admin.from("mixes").insert({
      session_id: world.session,
      group_id: world.band.id,
      title: "Mondlicht",
      artist: "Die Testband",
      duration_ms: 61_000,
      wav_path: `${base}/mix.wav`,
      mp3_path: `${base}/mix.mp3`,
      credits: { l1: ["Anna"] },
    });
    if (mix.error) throw mix.error;
    await world.set({ status: "done" });
    await page.getByText(mixSavedNote).waitFor(live);
    expect(await page.getByText("Der Mix ist in der Warteschlange.").count()).toBe(0);
    await page.context().close();
  }, 120_000);

  it("shows the host's mix settings while the session records", async () => {
    const world = await sessionOfTwo("mixsettings");
    await world.set({ status: "recording" });
    const page = await newPage(browser);
    await signIn(page, world.host);
    await openSession(page, world.session);
    await page.getByRole("heading", { name: "Euer Mix, euer Geschmack" }).waitFor(live);
    await expectAccessible(page, "mix-settings");
    await page.context().close();
  });
});
