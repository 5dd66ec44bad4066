import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { createController } from "./controller";
import { getHost } from "./host";
import { getService } from "./service";
import "./styles/app.css";

const controller = createController({ host: getHost(), service: getService });
void controller.start();

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App controller={controller} />
    </StrictMode>,
  );
}
