import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { createController } from "./controller";
import { getHost } from "./host";
import { serviceSettings } from "./buildSettings";
import { createPushLink, pushSocketUrl, webSocketOpener } from "./push";
import { getService } from "./service";
import { createShellWindow } from "./shellWindow";
import "./styles/app.css";

const controller = createController({
  host: getHost(),
  service: getService,
  push: (handlers) => createPushLink(pushSocketUrl(serviceSettings()), webSocketOpener(WebSocket), handlers),
});

// Nothing that fails at the top of the page ends silently: it ends locked, logged and reported.
window.addEventListener("error", (event) => controller.fail(event.error ?? event.message));
window.addEventListener("unhandledrejection", (event) => controller.fail(event.reason));
controller.start().catch(controller.fail);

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
