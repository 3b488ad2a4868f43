// Splitting line texts into words, as every operation that spreads words does it.
export function splitWords(text: string): string[] {
  return text.split(/\p{White_Space}+/u).filter((piece) => piece !== "");
}

// The text with its white space trimmed and every run of it reduced to one blank.
export function collapseWhiteSpace(text: string): string {
  return splitWords(text).join(" ");
}
