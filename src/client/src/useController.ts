// Binds the controller's store to React without copying its state.
import { useSyncExternalStore } from "react";
import type { Controller, ControllerState } from "./controller";

export function useControllerState(controller: Controller): ControllerState {
  return useSyncExternalStore(controller.subscribe, controller.getState, controller.getState);
}
