// Binds the controller's store to React without copying its state. The store
// changes more often than the screens do (the 15 s clock, every control poll's
// "syncedAt"), so the screens get a new snapshot only when something they show
// has changed: an idle window is not re-rendered for nothing.
import { useMemo, useSyncExternalStore } from "react";
import type { Controller, ControllerState } from "./controller";
import { formatClock, formatDateLabel } from "./policy";

/**
 * Everything of a state that the screens can show. The clock counts only as
 * the minute (registered) and date it shows; the sync instant, the sampled slot and the
 * warning key are never shown.
 */
export function shownSignature(s: ControllerState): string {
  const { clock, lastSampledSlot: _slot, warningKey: _key, state, ...rest } = s;
  const { syncedAt: _syncedAt, ...shownState } = state;
  // Without a registration (loading, the setup screen) only the top bar's clock shows the minute, and it
  // follows the ticks by itself.
  return JSON.stringify([formatDateLabel(clock), s.config === null ? "" : formatClock(clock), shownState, rest]);
}

/** A snapshot reader that keeps the last shown state while nothing shown differs. */
export function shownStateReader(controller: Controller): () => ControllerState {
  let seen: ControllerState | undefined;
  let shown: ControllerState | undefined;
  let signature = "";
  return () => {
    const state = controller.getState();
    if (state === seen && shown) return shown;
    seen = state;
    const next = shownSignature(state);
    if (!shown || next !== signature) {
      shown = state;
      signature = next;
    }
    return shown;
  };
}

export function useControllerState(controller: Controller): ControllerState {
  const read = useMemo(() => shownStateReader(controller), [controller]);
  return useSyncExternalStore(controller.subscribe, read, read);
}
