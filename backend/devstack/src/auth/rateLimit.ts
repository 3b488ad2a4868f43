// Sliding-window limit on sign-up and sign-in attempts: per client address, per account from one
// address, and per account from all addresses together (so that many addresses do not each
// bring their own attempts at one password).
import type { RateLimit } from "../config.js";

export class RateLimiter {
  private readonly hits = new Map<string, number[]>();

  constructor(
    private readonly limit: RateLimit,
    private readonly now: () => number = Date.now,
  ) {}

  /**
   * Records one attempt; false when either limit is already used up (the attempt is not counted).
   * `account` must already be normalised the way the database finds accounts.
   */
  allow(address: string, account: string): boolean {
    const t = this.now();
    const addressKey = `a:${address}`;
    const accountKey = `u:${address}:${account}`;
    const everywhereKey = `t:${account}`;
    const addressHits = this.recent(addressKey, t);
    const accountHits = this.recent(accountKey, t);
    const everywhereHits = this.recent(everywhereKey, t);
    if (
      addressHits.length >= this.limit.perAddress ||
      accountHits.length >= this.limit.perAccount ||
      everywhereHits.length >= this.limit.perAccountAnyAddress
    ) {
      return false;
    }
    addressHits.push(t);
    accountHits.push(t);
    everywhereHits.push(t);
    return true;
  }

  private recent(key: string, t: number): number[] {
    const from = t - this.limit.windowMs;
    const list = (this.hits.get(key) ?? []).filter((x) => x > from);
    this.hits.set(key, list);
    if (this.hits.size > 10_000) this.sweep(from);
    return list;
  }

  private sweep(from: number): void {
    for (const [key, list] of this.hits) {
      if (!list.some((x) => x > from)) this.hits.delete(key);
    }
  }
}
