import { invoke, isDesktopApp } from "../lib/native";

export interface RuntimeInfo {
  platform: string;
  architecture: string;
  version: string;
  audioEngine: string;
}

export function loadRuntimeInfo(): Promise<RuntimeInfo> {
  return invoke<RuntimeInfo>("runtime_info");
}

// Started once, before the first render, so the answer travels while React renders; null in a
// browser.
export function startRuntimeCheck(): Promise<RuntimeInfo> | null {
  if (!isDesktopApp()) return null;
  const pending = loadRuntimeInfo();
  pending.catch(() => {}); // handled by the root once it renders; no unhandled-rejection noise
  return pending;
}
