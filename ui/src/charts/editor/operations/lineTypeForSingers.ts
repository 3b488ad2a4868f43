import type { LineType } from "../../chartTypes.ts";

export function lineTypeForSingers(singers: readonly string[]): LineType {
  if (singers.length === 1) return "solo";
  return singers.length === 2 ? "duet" : "group";
}
