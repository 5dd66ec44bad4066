import { useEffect } from "react";

export const UNSAVED_QUESTION = "저장하지 않은 변경이 있습니다. 저장하지 않고 나갈까요?";

// One form at a time holds unsaved edits; every in-page move asks through here.
let unsaved = false;

/** True when nothing is unsaved or the guardian agrees to drop it. */
export function confirmLeaving(): boolean {
  if (!unsaved || !window.confirm(UNSAVED_QUESTION)) return !unsaved;
  unsaved = false;
  return true;
}

/**
 * While `dirty`, leaving the page asks first (the browser's own question on
 * reload or close, `confirmLeaving` for moves inside the console).
 */
export function useUnsavedGuard(dirty: boolean): void {
  useEffect(() => {
    unsaved = dirty;
    if (!dirty) return undefined;
    const onLeave = (event: BeforeUnloadEvent) => event.preventDefault();
    window.addEventListener("beforeunload", onLeave);
    return () => {
      unsaved = false;
      window.removeEventListener("beforeunload", onLeave);
    };
  }, [dirty]);
}
