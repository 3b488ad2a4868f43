import { invoke } from "../lib/native";

export interface RuntimeInfo {
  platform: string;
  architecture: string;
  version: string;
  audioEngine: string;
}

export function loadRuntimeInfo(): Promise<RuntimeInfo> {
  return invoke<RuntimeInfo>("runtime_info");
}
