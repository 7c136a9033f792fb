import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import { App } from "./shell/App";
import { emit, invoke, listen, registerE2e } from "./lib/shell";
import { getDatabase } from "./database";

// Start-up diagnostics; the start-up benchmark waits for this line.
console.info("[startup] 页面脚本已运行");

registerE2e({ invoke, listen, emit, getDatabase });

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
