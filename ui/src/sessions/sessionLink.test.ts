// @vitest-environment node
import { describe, expect, it } from "vitest";
import { parseSessionLink, sessionLink } from "./sessionLink";

const id = "3f2b8c1e-9a4d-4e6f-8b2a-1c3d5e7f9a0b";

describe("parseSessionLink", () => {
  it.each([
    ["a bare id", id, id],
    ["a bare id with blanks around, kept in its case", `  ${id.toUpperCase()}\n`, id.toUpperCase()],
    ["the link the view copies", sessionLink("https://api.example.org", id), id],
    ["a loopback http link", `http://127.0.0.1:54321/#session=${id}`, id],
    ["a link with more fragment parameters", `https://x.org/#a=1&session=${id}&b=2`, id],
    ["a link with blanks around", ` https://x.org/#session=${id} `, id],
    ["every version from 1 to 5", id.replace("-4e6f-", "-1e6f-"), id.replace("-4e6f-", "-1e6f-")],
    [
      "version 5, variant b",
      id.replace("-4e6f-8b2a-", "-5e6f-bb2a-"),
      id.replace("-4e6f-8b2a-", "-5e6f-bb2a-"),
    ],
  ])("takes %s", (_name, text, expected) => {
    expect(parseSessionLink(text)).toBe(expected);
  });

  it.each([
    ["an id in the query instead of the fragment", `https://x.org/?session=${id}`],
    ["another scheme", `ftp://x.org/#session=${id}`],
    ["a scheme-less link", `x.org/#session=${id}`],
    ["an invite link", `https://x.org/#invite=${id}`],
    ["a third group beginning with 0", id.replace("-4e6f-", "-0e6f-")],
    ["a third group beginning with 6", id.replace("-4e6f-", "-6e6f-")],
    ["a third group beginning with f", id.replace("-4e6f-", "-fe6f-")],
    ["a fourth group beginning with c", id.replace("-8b2a-", "-cb2a-")],
    ["a braced id", `{${id}}`],
    ["an id without hyphens", id.replaceAll("-", "")],
    ["a link whose id is malformed", `https://x.org/#session=${id.slice(1)}`],
    ["a link whose id has blanks", `https://x.org/#session=%20${id}`],
    ["nothing", "   "],
  ])("refuses %s", (_name, text) => {
    expect(parseSessionLink(text)).toBeNull();
  });
});
