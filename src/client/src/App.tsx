import type { Controller } from "./controller";
import type { HostWindow } from "./host";
import { createShellWindow } from "./shellWindow";
import { Screens } from "./screens/Screens";
import { useControllerState } from "./useController";

// The window shell's own window functions for the title bar; null in a plain
// browser, where the title bar falls back to the host's drag and the
// controller's exit request.
const PAGE_SHELL_WINDOW = createShellWindow(window as unknown as HostWindow);

export function App({ controller }: { controller: Controller }) {
  const view = useControllerState(controller);
  return <Screens view={view} actions={controller} shell={PAGE_SHELL_WINDOW} />;
}
