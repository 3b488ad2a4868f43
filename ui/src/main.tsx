import { runtimeCheck } from "./app/runtimeCheckStart";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { RecoveryBoundary } from "./app/RecoveryBoundary";
import "./styles.css";

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <RecoveryBoundary>
        <App runtimeCheck={runtimeCheck} />
      </RecoveryBoundary>
    </StrictMode>,
  );
}
