import { runtimeCheck } from "./app/runtimeCheckStart";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./app/App";
import "./styles.css";

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App runtimeCheck={runtimeCheck} />
    </StrictMode>,
  );
}
