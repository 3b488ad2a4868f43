// @vitest-environment node
import { describe, expect, it } from "vitest";
import { invalidInviteError, inviteLink, invitePrefill, parseInviteToken } from "./parseInviteToken";

const token = "3f2b8c1e-9a4d-4e6f-8b2a-1c3d5e7f9a0b";

describe("parseInviteToken", () => {
  it.each([
    ["the whole link", `https://api.example.org/#invite=${token}`, token],
    ["a link with the scheme in capitals", `HTTPS://api.example.org/#invite=${token}`, token],
    ["a loopback http link", `http://127.0.0.1:54321/#invite=${token}`, token],
    ["a bare token with blanks around", `  ${token}\n`, token],
    ["an upper-case token, kept as it is", token.toUpperCase(), token.toUpperCase()],
    ["a link with blanks around", ` https://x.org/#invite=${token} `, token],
  ])("takes %s", (_name, text, expected) => {
    expect(parseInviteToken(text)).toBe(expected);
  });

  it.each([
    ["a link whose fragment is no invite", `https://api.example.org/#session=${token}`],
    ["a link without fragment", `https://api.example.org/${token}`],
    ["a link with the token in the query", `https://api.example.org/?invite=${token}`],
    ["a broken link", "https://"],
    ["a token with one digit too few", token.slice(1)],
    ["a token without hyphens", token.replaceAll("-", "")],
    ["a braced token", `{${token}}`],
    ["a bare fragment", `#invite=${token}`],
    ["nothing", "   "],
  ])("refuses %s", (_name, text) => {
    expect(() => parseInviteToken(text)).toThrow(invalidInviteError);
  });

  it("builds the link that it reads back", () => {
    const link = inviteLink("https://api.example.org", token);
    expect(link).toBe(`https://api.example.org/#invite=${token}`);
    expect(parseInviteToken(link)).toBe(token);
  });

  it("pre-fills the invite field only from an invite fragment", () => {
    expect(invitePrefill({ href: `lyrafold://app/#invite=${token}`, hash: `#invite=${token}` })).toBe(
      `lyrafold://app/#invite=${token}`,
    );
    expect(invitePrefill({ href: "lyrafold://app/#session=1", hash: "#session=1" })).toBe("");
  });
});
