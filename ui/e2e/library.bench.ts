// Benchmarks of the song library in Chromium (figures only, no pass/fail on time): a 200 MB
// upload beside curl sending the same bytes in one tus PATCH, the page's peak memory while it
// hashes and uploads, and a setlist of 500 songs (first render, scrolling, a live change).
import { execFile } from "node:child_process";
import { readdir, readFile } from "node:fs/promises";
import { promisify } from "node:util";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, it } from "vitest";
import { bench, launchBrowser, newPage, serviceClient } from "./bench";
import { bandOfTwo, row, seedSongs, signIn, wavFile, type Band } from "./libraryFixtures";

const mb = (bytes: number) => (bytes / 1e6).toFixed(1);
const rate = (bytes: number, ms: number) => `${(bytes / 1e6 / (ms / 1000)).toFixed(1)} MB/s`;

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => browser?.close());

/** Resident memory of Chromium's renderer processes (bytes), the largest one. */
async function largestRendererRss(): Promise<number> {
  let largest = 0;
  for (const pid of await readdir("/proc").catch(() => [] as string[])) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const cmdline = await readFile(`/proc/${pid}/cmdline`, "utf8");
      if (!cmdline.includes("--type=renderer")) continue;
      const status = await readFile(`/proc/${pid}/status`, "utf8");
      const kb = Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
      largest = Math.max(largest, kb * 1024);
    } catch {
      // the process ended meanwhile
    }
  }
  return largest;
}

/** Scrolls the page from top to bottom in 40 px steps, one per frame; the frame intervals. */
function scrollFrames(page: Page): Promise<number[]> {
  return page.evaluate(async () => {
    const intervals: number[] = [];
    let last = performance.now();
    const end = document.documentElement.scrollHeight - window.innerHeight;
    for (let y = 0; y <= end; y += 40) {
      window.scrollTo(0, y);
      const now = await new Promise<number>((r) => requestAnimationFrame(r));
      intervals.push(now - last);
      last = now;
    }
    return intervals;
  });
}

function quantile(values: number[], q: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
}

function frameFigures(frames: number[]): string {
  const slow = frames.filter((f) => f > 50).length;
  return `${frames.length} frames, median ${quantile(frames, 0.5).toFixed(1)} ms, p95 ${quantile(frames, 0.95).toFixed(1)} ms, over 50 ms: ${slow}`;
}

function sampleMemory(page: Page) {
  let peakRss = 0;
  let peakHeap = 0;
  let running = true;
  const done = (async () => {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Performance.enable");
    while (running) {
      peakRss = Math.max(peakRss, await largestRendererRss());
      const { metrics } = await cdp.send("Performance.getMetrics");
      const heap = metrics.find((m) => m.name === "JSHeapUsedSize")?.value ?? 0;
      peakHeap = Math.max(peakHeap, heap);
      await new Promise((r) => setTimeout(r, 100));
    }
  })();
  return {
    async stop() {
      running = false;
      await done;
      return { peakRss, peakHeap };
    },
  };
}

async function curlPatch(band: Band, path: string, size: number): Promise<number> {
  const { owner } = band;
  const digest = (await import("node:crypto")).randomBytes(32).toString("hex");
  const song = await owner.client.rpc("register_song", {
    p_group: band.id,
    p_title: "curl",
    p_artist: "",
    p_extension: "wav",
    p_size: size,
    p_digest: digest,
    p_language: "de",
  });
  if (song.error) throw song.error;
  const { data } = await owner.client.auth.getSession();
  const server = bench().servers[0]!;
  const headers = {
    "Tus-Resumable": "1.0.0",
    authorization: `Bearer ${data.session?.access_token ?? ""}`,
    apikey: server.anonKey,
  };
  const meta = (k: string, v: string) => `${k} ${Buffer.from(v).toString("base64")}`;
  const created = await fetch(`${server.url}/storage/v1/upload/resumable`, {
    method: "POST",
    headers: {
      ...headers,
      "Upload-Length": String(size),
      "Upload-Metadata": [
        meta("bucketName", "songs"),
        meta("objectName", (song.data as { original_path: string }).original_path),
        meta("contentType", "audio/wav"),
        meta("cacheControl", "3600"),
      ].join(","),
    },
  });
  const location = created.headers.get("location");
  if (created.status !== 201 || !location) throw new Error(`curl bench: creation answered ${created.status}`);
  const args = [
    "-sS",
    "-o",
    "/dev/null",
    "-w",
    "%{http_code} %{time_total}",
    "-X",
    "PATCH",
    "--data-binary",
    `@${path}`,
  ];
  for (const [k, v] of Object.entries({
    ...headers,
    "Upload-Offset": "0",
    "Content-Type": "application/offset+octet-stream",
  }))
    args.push("-H", `${k}: ${v}`);
  const { stdout } = await promisify(execFile)("curl", [...args, location], { maxBuffer: 1 << 20 });
  const [code, seconds] = stdout.trim().split(" ");
  if (code !== "204") throw new Error(`curl bench: PATCH answered ${code}`);
  return Number(seconds) * 1000;
}

describe("library benchmarks", () => {
  it.skipIf(process.env.LYRAFOLD_BENCH === "list")(
    "uploads 200 MB: page beside curl, and the page's peak memory",
    async () => {
      const band = await bandOfTwo("bench-upload");
      const size = 200 * 1000 * 1000;
      const file = await wavFile("Bench-200MB.wav", size);
      const page = await newPage(browser);
      await signIn(page, band.owner);
      const idleRss = await largestRendererRss();
      const marks: Record<string, number> = {};
      page.on("request", (request) => {
        if (request.url().includes("/upload/resumable") && request.method() === "POST")
          marks.firstPost ??= Date.now();
      });
      const memory = sampleMemory(page);
      await page.getByLabel("Audiodatei").setInputFiles(file.path);
      marks.start = Date.now();
      await page.getByRole("button", { name: "Song hochladen" }).click();
      await page
        .getByText("Song hochgeladen. Die Verarbeitung startet automatisch.")
        .waitFor({ timeout: 600_000 });
      marks.done = Date.now();
      const { peakRss, peakHeap } = await memory.stop();
      const curlMs = await curlPatch(band, file.path, file.size);

      const hashing = marks.firstPost! - marks.start!;
      const transfer = marks.done! - marks.firstPost!;
      console.log(
        [
          `upload of ${mb(file.size)} MB to the local devstack (6 MiB chunks):`,
          `  page   digest + register ${(hashing / 1000).toFixed(2)} s (${rate(file.size, hashing)}), transfer + complete ${(transfer / 1000).toFixed(2)} s (${rate(file.size, transfer)})`,
          `  curl   one PATCH ${(curlMs / 1000).toFixed(2)} s (${rate(file.size, curlMs)})`,
          `  page transfer / curl: ${(transfer / curlMs).toFixed(2)}× the time`,
          `  renderer memory: ${mb(idleRss)} MB before, peak ${mb(peakRss)} MB (+${mb(peakRss - idleRss)} MB, file ${mb(file.size)} MB); JS heap peak ${mb(peakHeap)} MB`,
        ].join("\n"),
      );
      await page.context().close();
    },
  );

  it("keeps a setlist of 500 songs smooth", async () => {
    const band = await bandOfTwo("bench-list");
    await seedSongs(
      band,
      Array.from({ length: 500 }, (_, i) => ({
        title: `Song ${String(i + 1).padStart(3, "0")}`,
        artist: i % 3 ? "Die Band" : "",
        duration_ms: 120_000 + i * 1000,
        status: (["ready", "uploaded", "failed", "processing"] as const)[i % 4] ?? "ready",
        ...(i % 4 === 3 ? { jobProgress: i % 100 } : {}),
      })),
    );
    const page = await newPage(browser);
    const start = Date.now();
    await signIn(page, band.owner);
    await page.getByRole("heading", { name: "Eure Setlist 500" }).waitFor();
    const firstRender = Date.now() - start;
    const reads = await page.evaluate(() =>
      performance
        .getEntriesByType("resource")
        .filter((e) => e.name.includes("/rest/v1/songs"))
        .map((e) => Math.round(e.duration)),
    );

    // The first pass draws every row for the first time; the second scrolls what is drawn.
    const cold = await scrollFrames(page);
    await page.evaluate(() => window.scrollTo(0, 0));
    const frames = await scrollFrames(page);

    // A change elsewhere arrives over the channel and the list is read and drawn again.
    const changed = Date.now();
    await serviceClient(0)
      .from("songs")
      .update({ title: "Song 001 (neu)" })
      .eq("group_id", band.id)
      .eq("title", "Song 001");
    await row(page, "Song 001 (neu)").waitFor();
    const liveUpdate = Date.now() - changed;

    // Reference on this machine, same run: the same rows as static markup, React detached.
    await page.evaluate(() => {
      const root = document.getElementById("root")!;
      root.replaceWith(root.cloneNode(true));
      window.scrollTo(0, 0);
    });
    const still = await scrollFrames(page);
    console.log(
      [
        "setlist of 500 songs:",
        `  sign-in to full list ${firstRender} ms (song reads ${reads.join(", ")} ms); live change to redrawn row ${liveUpdate} ms`,
        `  scrolling, first pass: ${frameFigures(cold)}`,
        `  scrolling, second pass: ${frameFigures(frames)}`,
        `  same rows as static markup: ${frameFigures(still)}`,
        `  p95 ratio second pass / static: ${(quantile(frames, 0.95) / quantile(still, 0.95)).toFixed(2)}`,
      ].join("\n"),
    );
    await page.context().close();
  });
});
