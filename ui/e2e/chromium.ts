// Debian's Chromium through playwright-core, with the flags this machine's closed network needs
// (no background connections, no component updates; no sandbox as root).
import { chromium, type Browser } from "playwright-core";

export const chromiumFlags = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export function launchBrowser(): Promise<Browser> {
  return chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: chromiumFlags });
}
