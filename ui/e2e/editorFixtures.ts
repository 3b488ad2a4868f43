// Fixtures of the chart editor's browser tests: a ready song as the worker leaves it (a chart file,
// its version row and "waveform.json" beside the instrumental), stored through the service role,
// and the desktop app's security policy laid over the preview's documents.
import { randomBytes } from "node:crypto";
import axe from "axe-core";
import type { Page } from "playwright-core";
import type { Chart, Line } from "../src/charts/chartTypes";
import { bench, serviceClient } from "./bench";
import type { Band } from "./libraryFixtures";

export interface ReadySong {
  id: string;
  chartPath: string;
  waveformPath: string;
}

function line(id: string, startMs: number, endMs: number, text = ""): Line {
  const pieces = text.split(" ").filter(Boolean);
  const span = endMs - startMs;
  const words = pieces.map((piece, i) => ({
    text: piece,
    startMs: startMs + Math.floor((i * span) / pieces.length),
    endMs: startMs + Math.floor(((i + 1) * span) / pieces.length),
  }));
  return { id, startMs, endMs, text, words, singers: ["P1"], type: "solo" };
}

export const longLineText =
  "Und wenn die Stadt am Abend leise wird und alle Fenster langsam dunkel werden, singen wir noch " +
  "einmal diesen einen Refrain, den wir seit dem Sommer nicht mehr vergessen konnten, laut und schief und gemeinsam";

// Timed lines without text, as processing writes them, and one long line already typed.
export function workerChart(title: string, durationMs = 40_000, lineCount = 8): Chart {
  const lines = Array.from({ length: lineCount }, (_, i) =>
    line(`l${i + 1}`, 1000 + i * 4000, 4000 + i * 4000),
  );
  lines.push(line("lang", 1000 + lineCount * 4000, 4000 + lineCount * 4000, longLineText));
  return {
    schemaVersion: 1,
    song: { title, artist: "Die Testband", durationMs, key: "A-Moll", bpm: 96, audioFingerprint: null },
    parts: ["P1", "P2"],
    lines,
    referencePitch: { hopMs: 10, f0Hz: [0, 220, 220.5] },
  };
}

export function waveformOf(durationMs: number, peaksPerChannel = 4000) {
  const channel = (phase: number) =>
    Array.from({ length: peaksPerChannel }, (_, i) =>
      Number((Math.sin(i / 9 + phase) * (0.3 + 0.6 * Math.abs(Math.sin(i / 170)))).toFixed(3)),
    );
  return { duration: durationMs / 1000, peaks: [channel(0), channel(1.3)] };
}

async function upload(bucket: string, path: string, document: unknown): Promise<void> {
  // Raw bytes: the client would wrap a Blob in a multipart form, which the devstack stores as is.
  const body = Buffer.from(JSON.stringify(document));
  const stored = await serviceClient(0)
    .storage.from(bucket)
    .upload(path, body, { contentType: "application/json" });
  if (stored.error) throw stored.error;
}

export async function readySong(
  band: Band,
  chart: Chart,
  waveform: unknown = waveformOf(chart.song.durationMs),
) {
  const admin = serviceClient(0);
  const folder = `${band.id}/${randomBytes(8).toString("hex")}`;
  const made = await admin
    .from("songs")
    .insert({
      group_id: band.id,
      title: chart.song.title,
      artist: chart.song.artist,
      extension: "wav",
      size_bytes: 1000,
      digest: randomBytes(32).toString("hex"),
      status: "ready",
      upload_complete: true,
      uploaded_by: band.owner.id,
      original_path: `${folder}/original.wav`,
      duration_ms: chart.song.durationMs,
      chart_path: `${folder}/chart.json`,
      chart_version: 1,
      instrumental_path: `${folder}/instrumental.wav`,
    })
    .select("id")
    .single();
  if (made.error) throw made.error;
  const id = (made.data as { id: string }).id;
  const version = await admin
    .from("song_charts")
    .insert({ song_id: id, version: 1, group_id: band.id, chart, source: "processing" });
  if (version.error) throw version.error;
  await upload("charts", `${folder}/chart.json`, chart);
  await upload("stems", `${folder}/waveform.json`, waveform);
  return { id, chartPath: `${folder}/chart.json`, waveformPath: `${folder}/waveform.json` };
}

// The desktop app's policy (src/shell/csp.cpp), with the bench's gateway in place of the fixed
// local backends it names: the editor must draw its waveform without eval, workers or media.
export function appPolicy(): string {
  const gateway = bench().servers[0]!.url;
  const socket = gateway.replace(/^http/, "ws");
  return [
    "default-src 'self'",
    `connect-src 'self' https: wss: ${gateway} ${socket}`,
    "img-src 'self' data:",
    "style-src 'self' 'unsafe-inline'",
    "font-src 'self'",
    "object-src 'none'",
    "base-uri 'self'",
  ].join("; ");
}

// A document whose headers a test rewrote has no address space of its own, so Chromium would
// treat the bench's loopback gateway as a more private network; the app's web view has no such rule.
export const rewrittenHeaderFlags = [
  "--disable-features=LocalNetworkAccessChecks,BlockInsecurePrivateNetworkRequests",
];

// Serves the preview's documents under the app's policy and records every violation it reports.
export async function underAppPolicy(page: Page): Promise<() => Promise<string[]>> {
  await page.route(`${bench().previewUrl}/**`, async (route) => {
    if (route.request().resourceType() !== "document") return route.continue();
    const response = await route.fetch();
    await route.fulfill({
      response,
      headers: { ...response.headers(), "content-security-policy": appPolicy() },
    });
  });
  // The policy refuses inline scripts; scripts a test injects before the page's own run anyway.
  await page.addInitScript({ content: axe.source });
  await page.addInitScript(() => {
    const seen: string[] = [];
    (window as unknown as { __policyViolations: string[] }).__policyViolations = seen;
    document.addEventListener("securitypolicyviolation", (event) =>
      seen.push(`${event.violatedDirective} ${event.blockedURI}`),
    );
  });
  return () =>
    page.evaluate(() => (window as unknown as { __policyViolations: string[] }).__policyViolations);
}
