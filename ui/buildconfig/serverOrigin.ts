// The default backend origin is a build setting: development builds default to the local
// backend; a release build must name an https origin.
export const localServerOrigin = "http://127.0.0.1:54321";

export interface OriginSettings {
  origin?: string | undefined;
  release?: boolean | undefined;
}

export function resolveDefaultServerOrigin(settings: OriginSettings): string {
  const origin = settings.origin?.trim() || localServerOrigin;
  let url: URL;
  try {
    url = new URL(origin);
  } catch {
    throw new Error(`Default server origin is no URL: ${origin}`);
  }
  if (url.origin !== origin) {
    throw new Error(`Default server origin must be a bare origin (no path, no trailing slash): ${origin}`);
  }
  if (settings.release && url.protocol !== "https:") {
    throw new Error(`A release build needs an https default server origin, got ${origin}`);
  }
  return origin;
}
