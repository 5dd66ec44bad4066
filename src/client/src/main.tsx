import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { createController } from "./controller";
import { getHost } from "./host";
import { getService } from "./service";
import { createShellWindow } from "./shellWindow";
import "./styles/app.css";

const controller = createController({ host: getHost(), service: getService });
void controller.start();

// The window shell's own window functions for the title bar (null in a plain browser).
const shell = createShellWindow(window);

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App controller={controller} shell={shell} />
    </StrictMode>,
  );
}
