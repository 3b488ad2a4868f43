// The browser test bench, for every screen's end-to-end tests:
//
//   const browser = await launchBrowser();          // Debian's Chromium through playwright-core
//   const page = await newPage(browser);             // 1280×880, clipboard allowed, preview URL
//   await page.goto(bench().previewUrl);
//   await expectAccessible(page, "library");         // axe-core: no serious/critical violation,
//                                                    // and a screenshot under build/test-artifacts
//   const user = await signUpUser(0, "tag");         // an account on server 0, through the API
//   const admin = serviceClient(0);                  // service-role client for fixtures
//   await stopServer(0); await startServer(0);       // the default server goes away and returns
//
// The stack itself (PostgreSQL, two gateways, the preview) is started once per run by
// e2e/globalSetup.ts; run it with scripts/test.d/50-browser.sh.
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import axe from "axe-core";
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { expect, inject } from "vitest";
import type { BenchInfo } from "./benchInfo.ts";

export const bench = (): BenchInfo => inject("bench");

export { launchBrowser } from "./chromium.ts";

export interface PageOptions {
  width?: number;
  height?: number;
}

export async function newPage(browser: Browser, options: PageOptions = {}): Promise<Page> {
  const context: BrowserContext = await browser.newContext({
    viewport: { width: options.width ?? 1280, height: options.height ?? 880 },
    locale: "de-DE",
  });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: bench().previewUrl });
  return context.newPage();
}

export async function screenshot(page: Page, name: string): Promise<void> {
  await page.screenshot({ path: join(bench().artifactsDir, `${name}.png`) });
}

// Runs axe-core on the page as it is now; fails on any violation of serious or critical impact.
export async function expectAccessible(page: Page, name: string): Promise<void> {
  await screenshot(page, name);
  if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ content: axe.source });
  const violations = await page.evaluate(async () => {
    const result = await (window as unknown as { axe: typeof axe }).axe.run(document);
    return result.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.html) }));
  });
  const severe = violations.filter((v) => v.impact === "serious" || v.impact === "critical");
  expect(severe, `accessibility of ${name}`).toEqual([]);
}

export function uniqueEmail(tag: string): string {
  return `${tag}-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}@example.org`;
}

export const password = "Lyrafold-Test-2026";

export function anonClient(server: number): SupabaseClient {
  const { url, anonKey } = bench().servers[server]!;
  return createClient(url, anonKey, { auth: { persistSession: false, autoRefreshToken: false } });
}

export function serviceClient(server: number): SupabaseClient {
  const { url, serviceRoleKey } = bench().servers[server]!;
  return createClient(url, serviceRoleKey, { auth: { persistSession: false, autoRefreshToken: false } });
}

export interface TestUser {
  id: string;
  email: string;
  password: string;
  client: SupabaseClient;
}

// An account created through the API, with a client signed in as it.
export async function signUpUser(server: number, tag: string): Promise<TestUser> {
  const client = anonClient(server);
  const email = uniqueEmail(tag);
  const { data, error } = await client.auth.signUp({ email, password });
  if (error || !data.user) throw error ?? new Error("sign-up returned no user");
  return { id: data.user.id, email, password, client };
}

async function controlServer(server: number, action: "stop" | "start"): Promise<void> {
  const response = await fetch(`${bench().controlUrl}/servers/${server}/${action}`, { method: "POST" });
  if (!response.ok) throw new Error(`${action} server ${server}: ${await response.text()}`);
}

export const stopServer = (server: number) => controlServer(server, "stop");
export const startServer = (server: number) => controlServer(server, "start");
