// JSON from request text, refused when nested too deep: V8 parses any depth, but everything
// after it that walks the value (JSON.stringify, the echo of a binding) recurses and would
// overflow the stack.

export const maxJsonDepth = 512;

export type ParsedJson = { ok: true; value: unknown } | { ok: false; message: string };

/** Deepest nesting of arrays and objects in the text, brackets inside strings not counted. */
export function jsonDepth(text: string): number {
  let depth = 0;
  let deepest = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c) i++;
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) {
      inString = true;
    } else if (c === 0x5b || c === 0x7b) {
      depth++;
      if (depth > deepest) deepest = depth;
    } else if (c === 0x5d || c === 0x7d) {
      depth--;
    }
  }
  return deepest;
}

export function parseJson(text: string, maxDepth = maxJsonDepth): ParsedJson {
  if (jsonDepth(text) > maxDepth) {
    return { ok: false, message: `JSON nested deeper than ${maxDepth} levels` };
  }
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch (err) {
    return { ok: false, message: (err as Error).message };
  }
}
