import type { RuntimeInfo } from "./runtimeInfo";

export const desktopLabel = "Desktop-App";
export const browserLabel = "Browser-Vorschau";
export const desktopConnectionError = "Desktop-Verbindung konnte nicht geöffnet werden.";

export type RuntimeCheck =
  | { state: "browser" }
  | { state: "checking" }
  | { state: "desktop"; info: RuntimeInfo }
  | { state: "failed" };

export function runtimeLabel(check: RuntimeCheck): string {
  return check.state === "desktop" ? desktopLabel : browserLabel;
}
