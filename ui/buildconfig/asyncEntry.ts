// The entry module runs as soon as it arrives instead of waiting for the page's stylesheet:
// it only starts the desktop check and the interface's import, neither of which needs styles,
// and nothing is painted before the stylesheet in the head has loaded anyway.
export function asyncEntryScript(html: string): string {
  const entry = /<script type="module"([^>]*\bsrc=)/;
  const found = entry.exec(html);
  if (!found) throw new Error("The page has no entry module script to start early");
  if (/\basync\b/.test(found[1] ?? "")) return html;
  return html.replace(entry, '<script type="module" async$1');
}
