// Sessions benchmark. Prints figures, never fails on time:
//  - a member's action (a ready mark through set_session_ready) until another member's screen
//    shows it through the change feed, p50/p95 over 50 actions, beside the same change fetched
//    by one poll (the procedure call followed by one read of the players);
//  - the first render of a session with 8 players and a 400-line chart, from openSession until
//    the cast and the member's lines stand, beside a session of 2 players and 4 lines.
import { availableParallelism, loadavg } from "node:os";
import type { Page } from "playwright-core";
import { launchBrowser, newPage, type TestUser } from "../../ui/e2e/bench";
import { signIn } from "../../ui/e2e/libraryFixtures";
import {
  bandOf,
  chartOf,
  openSessions,
  readySong,
  type BandOf,
} from "../../ui/e2e/sessionFixtures";

const actions = 50;
const renders = 10;
const parts = ["P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"];

const now = () => performance.timeOrigin + performance.now();

function quantile(values: number[], q: number): number {
  const sorted = [...values].sort((x, y) => x - y);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
}

const ms = (value: number) => `${value.toFixed(1)} ms`;

async function rpc(
  user: TestUser,
  name: string,
  args: Record<string, unknown>,
): Promise<unknown> {
  const { data, error } = await user.client.rpc(name, args);
  if (error) throw error;
  return data;
}

// A session of `count` members of the band, all joined; answers its id.
async function sessionOf(
  band: BandOf,
  title: string,
  lineCount: number,
): Promise<string> {
  const count = band.members.length;
  const chart = chartOf(
    title,
    parts.slice(0, count),
    Array.from({ length: lineCount }, (_, i): [string, number, string[]] => [
      `l${i}`,
      i,
      i % 10 === 9 ? parts.slice(0, count) : [parts[i % count]!],
    ]),
  );
  const song = await readySong(band, title, chart);
  const [host, ...others] = band.members;
  const id = (await rpc(host!, "create_session", {
    p_song: song,
    p_version: 1,
    p_count: count,
    p_name: "Host",
  })) as string;
  for (const [i, member] of others.entries())
    await rpc(member, "join_session", {
      p_session: id,
      p_name: `Stimme ${i + 2}`,
    });
  return id;
}

type Watched = Window & { shownAt?: Promise<number> };

// Starts watching for the P2 entry's detail line to read `text`; resolves once the watch stands.
// The epoch time at which it first reads so is then awaited with shownAt().
function watchDetail(page: Page, text: string): Promise<void> {
  return page.evaluate((wanted) => {
    const read = () =>
      [...document.querySelectorAll(".cast-entry")]
        .find(
          (entry) => entry.querySelector(".part-badge")?.textContent === "P2",
        )
        ?.querySelector(".cast-detail")?.textContent;
    (window as Watched).shownAt = new Promise<number>((done) => {
      const observer = new MutationObserver(() => {
        if (read() !== wanted) return;
        observer.disconnect();
        done(performance.timeOrigin + performance.now());
      });
      observer.observe(document.body, {
        subtree: true,
        childList: true,
        characterData: true,
      });
    });
  }, text);
}

const shownAt = (page: Page) =>
  page.evaluate(() => (window as Watched).shownAt!);

async function feedLatency(): Promise<void> {
  const band = await bandOf("bench-feed", 2);
  const [host, member] = band.members as [TestUser, TestUser];
  const session = await sessionOf(band, "Feed", 4);
  const browser = await launchBrowser();
  try {
    const page = await newPage(browser);
    await signIn(page, host);
    await openSessions(page);
    await page.getByRole("button", { name: "Session öffnen: Feed" }).click();
    await page.getByText("Live verbunden").waitFor({ timeout: 30_000 });
    const feed: number[] = [];
    const poll: number[] = [];
    for (let i = 0; i < actions; i++) {
      const ready = i % 2 === 0;
      await watchDetail(page, ready ? "Bereit" : "Noch nicht bereit");
      const sent = now();
      await rpc(member, "set_session_ready", {
        p_session: session,
        p_ready: ready,
        p_revision: 1,
      });
      feed.push((await shownAt(page)) - sent);
    }
    await page.context().close();
    // The reference: the same change fetched by polling once, right after the action.
    for (let i = 0; i < actions; i++) {
      const ready = i % 2 === 0;
      const sent = now();
      await rpc(member, "set_session_ready", {
        p_session: session,
        p_ready: ready,
        p_revision: 1,
      });
      const read = await host.client
        .from("session_players")
        .select("ready")
        .eq("session_id", session)
        .eq("user_id", member.id)
        .single();
      if (read.error || (read.data as { ready: boolean }).ready !== ready)
        throw read.error ?? new Error("the poll missed the change");
      poll.push(now() - sent);
    }
    console.log(
      `\nChange feed: a member's ready mark until the host's screen shows it (${actions} actions)`,
    );
    console.log(
      `  through the change feed    p50 ${ms(quantile(feed, 0.5))}  p95 ${ms(quantile(feed, 0.95))}`,
    );
    console.log(
      `  one poll (call + one read) p50 ${ms(quantile(poll, 0.5))}  p95 ${ms(quantile(poll, 0.95))}`,
    );
    console.log(
      `  ratio feed / poll at p50   ${(quantile(feed, 0.5) / quantile(poll, 0.5)).toFixed(2)}`,
    );
    console.log(
      `  (without the feed a change waits for the 15 000 ms reload: ${ms(7500)} on average)`,
    );
  } finally {
    await browser.close();
  }
}

// From openSession until the cast has its entries and the member's lines stand.
async function firstRender(
  page: Page,
  session: string,
  castSize: number,
  ownLines: number,
): Promise<number> {
  return page.evaluate(
    ({ session, castSize, ownLines }) =>
      new Promise<number>((done) => {
        const state = (
          window as unknown as {
            __lyrafoldAppState: {
              getState(): { openSession(id: string): void };
            };
          }
        ).__lyrafoldAppState;
        const complete = () =>
          document.querySelectorAll(".cast-entry").length === castSize &&
          document.querySelectorAll(".own-lines .line").length === ownLines;
        const started = performance.now();
        const observer = new MutationObserver(() => {
          if (!complete()) return;
          observer.disconnect();
          done(performance.now() - started);
        });
        observer.observe(document.body, { subtree: true, childList: true });
        state.getState().openSession(session);
      }),
    { session, castSize, ownLines },
  );
}

async function renderTimes(
  band: BandOf,
  title: string,
  lineCount: number,
  ownLines: number,
): Promise<number[]> {
  const session = await sessionOf(band, title, lineCount);
  const browser = await launchBrowser();
  try {
    const page = await newPage(browser);
    await signIn(page, band.members[0]!);
    await openSessions(page);
    const times: number[] = [];
    for (let i = 0; i <= renders; i++) {
      const time = await firstRender(
        page,
        session,
        band.members.length,
        ownLines,
      );
      if (i > 0) times.push(time); // the first run warms the module and the connection
      await page.getByRole("button", { name: "Alle Sessions" }).click();
      await page
        .getByRole("heading", { name: "Eure nächsten Auftritte" })
        .waitFor();
    }
    return times;
  } finally {
    await browser.close();
  }
}

it("prints the sessions figures", async () => {
  console.log(
    `Sessions benchmark · ${availableParallelism()} cores · load average ${loadavg()[0]!.toFixed(1)}`,
  );
  await feedLatency();
  // P1 of 8 parts over 400 lines: 50 solos + 40 shared lines; of 2 parts over 4 lines: 2 solos.
  const large = await renderTimes(
    await bandOf("bench-eight", 8),
    "Acht",
    400,
    90,
  );
  const small = await renderTimes(await bandOf("bench-two", 2), "Zwei", 4, 2);
  console.log(
    `\nFirst render of a session, openSession until cast and own lines stand (median of ${renders})`,
  );
  console.log(`  2 players, 4 lines (reference)  ${ms(quantile(small, 0.5))}`);
  console.log(`  8 players, 400 lines            ${ms(quantile(large, 0.5))}`);
  console.log(
    `  ratio                           ${(quantile(large, 0.5) / quantile(small, 0.5)).toFixed(2)}`,
  );
});
