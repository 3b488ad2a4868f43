// Which stored resumption record an upload continues from.
import type { PreviousUpload } from "tus-js-client";

export function uploadFingerprint(serverUrl: string, bucket: string, path: string, suffix: string): string {
  return `${serverUrl}/${bucket}/${path}/${suffix}`;
}

function originOf(address: string): string | undefined {
  try {
    return new URL(address).origin;
  } catch {
    return undefined;
  }
}

/** True when the address belongs to the connected server (same scheme, host and port). */
export function isServerAddress(address: string, serverUrl: string): boolean {
  return originOf(address) === serverUrl;
}

/** The first record whose upload address lies on the connected server. */
export function pickResumption(
  records: readonly PreviousUpload[],
  serverUrl: string,
): PreviousUpload | undefined {
  return records.find((r) => r.uploadUrl !== null && isServerAddress(r.uploadUrl, serverUrl));
}
