// Character classes of the name rules, computed from the Unicode property tables of the running
// JavaScript engine. The migrations carry them as literal PostgreSQL bracket expressions (its
// regular expressions know no \p{..}); a test compares the two, so a newer Unicode version shows
// up as a difference to put into a new migration.

type Range = [number, number];

function ranges(member: RegExp, except: Range[] = []): Range[] {
  const out: Range[] = [];
  for (let cp = 0; cp <= 0x10ffff; cp++) {
    if (cp >= 0xd800 && cp <= 0xdfff) continue;
    if (except.some(([lo, hi]) => cp >= lo && cp <= hi)) continue;
    if (!member.test(String.fromCodePoint(cp))) continue;
    const last = out[out.length - 1];
    if (last && last[1] === cp - 1) last[1] = cp;
    else out.push([cp, cp]);
  }
  return out;
}

function escape(cp: number): string {
  const hex = cp.toString(16).toUpperCase();
  return cp <= 0xffff ? `\\u${hex.padStart(4, "0")}` : `\\U${hex.padStart(8, "0")}`;
}

/** The inside of a bracket expression in PostgreSQL's regular expression syntax. */
function bracketText(list: Range[]): string {
  return list.map(([lo, hi]) => (lo === hi ? escape(lo) : `${escape(lo)}-${escape(hi)}`)).join("");
}

/** Direction embeddings, overrides and isolates and the annotation marks: refused, not removed. */
export const refusedFormatCharacters: Range[] = [
  [0x202a, 0x202e],
  [0x2066, 0x2069],
  [0xfff9, 0xfffb],
];

export function nameClasses(): { invisible: string; whiteSpace: string; pictographic: string } {
  return {
    invisible: bracketText(ranges(/^[\p{Default_Ignorable_Code_Point}\p{Cf}]$/u, refusedFormatCharacters)),
    whiteSpace: bracketText(ranges(/^\p{White_Space}$/u)),
    pictographic: bracketText(ranges(/^\p{Extended_Pictographic}$/u)),
  };
}
