import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import { startRuntimeCheck } from "./app/runtimeInfo";
import "./styles.css";

const runtimeCheck = startRuntimeCheck();
const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App runtimeCheck={runtimeCheck} />
    </StrictMode>,
  );
}
