// Syllable counts for timing pasted lyrics. A hyphenation dictionary (German or English patterns,
// chosen per text) splits words where the patterns allow; pieces the patterns leave whole (short
// words, word edges) are counted by their vowel groups, so "oder" and "every" are not one.
export type Hyphenate = (word: string) => string[];

const vowelGroups = /[aeiouyäöüàáâèéêìíîòóôùúûæœ]+/giu;

export function vowelGroupCount(word: string): number {
  const letters = word.toLowerCase().replace(/[^\p{L}]/gu, "");
  let groups = letters.match(vowelGroups)?.length ?? 0;
  // A silent final e in English ("love", "time") is no syllable of its own.
  if (groups > 1 && /[^aeiouy]e$/.test(letters) && !/le$/.test(letters)) groups -= 1;
  return Math.max(letters.length > 0 ? 1 : 0, groups);
}

export function syllableCount(word: string, hyphenate: Hyphenate | null): number {
  if (!/\p{L}|\p{N}/u.test(word)) return 0;
  if (!hyphenate) return Math.max(1, vowelGroupCount(word));
  const pieces = hyphenate(word);
  return Math.max(
    1,
    pieces.reduce((sum, piece) => sum + Math.max(1, Math.min(2, vowelGroupCount(piece))), 0),
  );
}

const germanWords = new Set([
  "und",
  "ich",
  "die",
  "der",
  "das",
  "nicht",
  "du",
  "ist",
  "ein",
  "eine",
  "mich",
  "dich",
  "wir",
  "mit",
  "auf",
  "zu",
  "es",
  "sie",
]);
const englishWords = new Set([
  "the",
  "and",
  "you",
  "i",
  "is",
  "to",
  "me",
  "my",
  "it",
  "in",
  "of",
  "your",
  "we",
  "on",
  "be",
  "love",
  "a",
  "that",
]);

export function guessLanguage(text: string): "de" | "en" {
  let german = /[äöüß]/i.test(text) ? 3 : 0;
  let english = 0;
  for (const word of text.toLowerCase().split(/[^\p{L}']+/u)) {
    if (germanWords.has(word)) german += 1;
    if (englishWords.has(word)) english += 1;
  }
  return german >= english ? "de" : "en";
}

interface HyphenModule {
  hyphenateSync(text: string, options?: { hyphenChar?: string; minWordLength?: number }): string;
}

// Loads the patterns for the text's language; they are large, so only when lyrics are pasted.
export async function loadHyphenate(text: string): Promise<Hyphenate> {
  const language = guessLanguage(text);
  const loaded = (language === "de"
    ? await import("hyphen/de/index.js")
    : await import("hyphen/en/index.js")) as unknown as HyphenModule | { default: HyphenModule };
  const module = "hyphenateSync" in loaded ? loaded : loaded.default;
  return (word) => module.hyphenateSync(word, { hyphenChar: "\u00ad", minWordLength: 4 }).split("\u00ad");
}
