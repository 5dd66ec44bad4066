import type { Controller } from "./controller";
import type { ShellWindow } from "./components/windowActions";
import { Screens } from "./screens/Screens";
import { useControllerState } from "./useController";

// The web views Norvik runs in give the page no window functions of their own;
// the title bar then uses the host's drag and the controller's exit request.
const PAGE_SHELL_WINDOW: ShellWindow | null = null;

export function App({ controller }: { controller: Controller }) {
  const view = useControllerState(controller);
  return <Screens view={view} actions={controller} shell={PAGE_SHELL_WINDOW} />;
}
