import type { ScreenView } from "./view";

export type ScreenName = "loading" | "setup" | "pause" | "dashboard" | "lock";

type ChoiceInput = Pick<ScreenView, "loading" | "config" | "paused" | "decision">;

/** The one screen to show; the first matching condition wins. */
export function chooseScreen(view: ChoiceInput): ScreenName {
  if (view.loading) return "loading";
  if (!view.config) return "setup";
  if (view.paused) return "pause";
  if (view.decision.allowed) return "dashboard";
  return "lock";
}

/** The root is "locked" whenever use is not allowed or counting is paused, registered or not. */
export function isLockedLook(view: Pick<ScreenView, "paused" | "decision">): boolean {
  return view.paused || !view.decision.allowed;
}

export interface OpenDialogs {
  exit: boolean;
  warning: boolean;
  timeRequest: boolean;
}

/** Dialogs need a registration; the warning lies above the exit dialog. */
export function openDialogs(
  view: Pick<ScreenView, "config" | "loading" | "exitRequested" | "warningOpen"> & Partial<Pick<ScreenView, "timeRequestDialogOpen">>,
): OpenDialogs {
  const registered = !view.loading && view.config !== null;
  return {
    exit: registered && view.exitRequested,
    warning: registered && view.warningOpen,
    timeRequest: registered && view.timeRequestDialogOpen === true,
  };
}
