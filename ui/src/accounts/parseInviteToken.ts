// An invite is pasted as the whole link (origin + "/#invite=" + token) or as the bare token.
export const invalidInviteError = "Bitte einen gültigen Einladungslink oder Code eingeben.";
export const invitePrefix = "#invite=";

const tokenPattern = /^[a-f0-9]{8}-(?:[a-f0-9]{4}-){3}[a-f0-9]{12}$/i;
const linkPattern = /^https?:\/\//i;

export function parseInviteToken(text: string): string {
  const trimmed = text.trim();
  let candidate = trimmed;
  if (linkPattern.test(trimmed)) {
    let hash: string;
    try {
      hash = new URL(trimmed).hash;
    } catch {
      throw new Error(invalidInviteError);
    }
    candidate = hash.startsWith(invitePrefix) ? hash.slice(invitePrefix.length) : hash;
  }
  if (!tokenPattern.test(candidate)) throw new Error(invalidInviteError);
  return candidate;
}

export function inviteLink(serverUrl: string, token: string): string {
  return `${serverUrl}/${invitePrefix}${token}`;
}

// The invite field starts with the page's own address when it carries an invite fragment.
export function invitePrefill(location: { href: string; hash: string }): string {
  return location.hash.startsWith(invitePrefix) ? location.href : "";
}
