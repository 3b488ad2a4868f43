// Lays pasted text lines onto detected phrases by a global alignment. Each text line costs the
// squared log ratio of its singing rate (syllables per voiced second) to the song's mean rate;
// a text line may take several consecutive phrases (merge), several text lines may share one
// phrase (split, its time divided by syllables), and a phrase may stay without text (skip). The
// dynamic programme finds the cheapest path through all lines and phrases, not a greedy fill.
export interface AlignPhrase {
  startMs: number;
  endMs: number;
  /** Sung time inside the phrase: its voiced time, or its length without a pitch contour. */
  singingMs: number;
}

export interface AlignedLine {
  /** Index of the text line. */
  line: number;
  /** The phrase whose time it takes (the first one when it takes several). */
  phrase: number;
  /** How many phrases it takes (1 unless merged). */
  phrases: number;
  /** Its share of a phrase shared by several text lines: [from, to) as a fraction of syllables. */
  shareFrom: number;
  shareTo: number;
}

export const mergePenalty = 0.35;
export const splitPenalty = 0.35;
export const skipPenalty = 1.5;
const maxMerge = 4;

export function rateCost(syllables: number, singingMs: number, meanRate: number): number {
  const rate = Math.max(1, syllables) / Math.max(50, singingMs);
  return Math.log(rate / meanRate) ** 2;
}

type Step = { kind: "skip" } | { kind: "merge"; k: number } | { kind: "split"; q: number };

export function alignLines(syllables: readonly number[], phrases: readonly AlignPhrase[]): AlignedLine[] {
  const n = syllables.length;
  const m = phrases.length;
  if (n === 0 || m === 0) return [];
  const totalSyllables = syllables.reduce((sum, s) => sum + Math.max(1, s), 0);
  const totalSinging = phrases.reduce((sum, p) => sum + Math.max(50, p.singingMs), 0);
  const meanRate = totalSyllables / totalSinging;
  const maxSplit = Math.max(4, Math.ceil(n / m) + 2);
  const prefix = [0];
  for (const s of syllables) prefix.push(prefix.at(-1)! + Math.max(1, s));
  const cost = Array.from({ length: n + 1 }, () => new Float64Array(m + 1).fill(Infinity));
  const step: (Step | null)[][] = Array.from({ length: n + 1 }, () =>
    new Array<Step | null>(m + 1).fill(null),
  );
  cost[0]![0] = 0;
  for (let i = 0; i <= n; i += 1) {
    for (let j = 1; j <= m; j += 1) {
      const row = cost[i]!;
      const consider = (value: number, how: Step) => {
        if (value < row[j]!) {
          row[j] = value;
          step[i]![j] = how;
        }
      };
      consider(row[j - 1]! + skipPenalty, { kind: "skip" });
      if (i === 0) continue;
      let singing = 0;
      for (let k = 1; k <= Math.min(maxMerge, j); k += 1) {
        singing += Math.max(50, phrases[j - k]!.singingMs);
        consider(
          cost[i - 1]![j - k]! + rateCost(syllables[i - 1]!, singing, meanRate) + mergePenalty * (k - 1),
          {
            kind: "merge",
            k,
          },
        );
      }
      const phraseSinging = Math.max(50, phrases[j - 1]!.singingMs);
      for (let q = 2; q <= Math.min(maxSplit, i); q += 1) {
        const shared = prefix[i]! - prefix[i - q]!;
        consider(
          cost[i - q]![j - 1]! + q * rateCost(shared, phraseSinging, meanRate) + splitPenalty * (q - 1),
          {
            kind: "split",
            q,
          },
        );
      }
    }
  }
  return tracePath(step, n, m, prefix);
}

function tracePath(step: (Step | null)[][], n: number, m: number, prefix: readonly number[]): AlignedLine[] {
  const result: AlignedLine[] = [];
  let i = n;
  let j = m;
  while (i > 0 || j > 0) {
    const how = step[i]![j];
    if (!how) break;
    if (how.kind === "skip") {
      j -= 1;
    } else if (how.kind === "merge") {
      result.push({ line: i - 1, phrase: j - how.k, phrases: how.k, shareFrom: 0, shareTo: 1 });
      i -= 1;
      j -= how.k;
    } else {
      const first = i - how.q;
      const total = prefix[i]! - prefix[first]!;
      for (let l = i - 1; l >= first; l -= 1) {
        result.push({
          line: l,
          phrase: j - 1,
          phrases: 1,
          shareFrom: (prefix[l]! - prefix[first]!) / total,
          shareTo: (prefix[l + 1]! - prefix[first]!) / total,
        });
      }
      i = first;
      j -= 1;
    }
  }
  return result.reverse();
}
