import { useCallback, useEffect } from "react";

export const UNSAVED_QUESTION = "저장하지 않은 변경이 있습니다. 저장하지 않고 나갈까요?";

/**
 * While `dirty`, leaving the page asks first (the browser's own question on
 * reload or close); the returned check asks before an in-page move.
 */
export function useUnsavedGuard(dirty: boolean): () => boolean {
  useEffect(() => {
    if (!dirty) return undefined;
    const onLeave = (event: BeforeUnloadEvent) => {
      event.preventDefault();
    };
    window.addEventListener("beforeunload", onLeave);
    return () => window.removeEventListener("beforeunload", onLeave);
  }, [dirty]);
  return useCallback(() => !dirty || window.confirm(UNSAVED_QUESTION), [dirty]);
}
