import type { Controller } from "./controller";
import type { ShellWindow } from "./components/windowActions";
import { Screens } from "./screens/Screens";
import { useControllerState } from "./useController";

// `shell`: the window shell's own window functions for the title bar; null in
// a plain browser, where the title bar falls back to the host's drag and the
// controller's exit request.
export function App({ controller, shell }: { controller: Controller; shell: ShellWindow | null }) {
  const view = useControllerState(controller);
  return <Screens view={view} actions={controller} shell={shell} ticks={controller.subscribe} />;
}
