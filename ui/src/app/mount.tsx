import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import type { RuntimeInfo } from "./runtimeInfo";
import { RecoveryBoundary } from "./RecoveryBoundary";

export function mount(root: HTMLElement, runtimeCheck: Promise<RuntimeInfo> | null): void {
  createRoot(root).render(
    <StrictMode>
      <RecoveryBoundary>
        <App runtimeCheck={runtimeCheck} />
      </RecoveryBoundary>
    </StrictMode>,
  );
}
