import { useCallback, useEffect, useRef, useState } from "react";
import type { Result } from "./api";
import { useReportFailure } from "./pageErrors";
import { REFRESH_MS } from "./pcViews";

export interface Resource<T> {
  data: T | null;
  /** The last failure's text; the page shows it once, in its own notice. */
  error: string;
  loading: boolean;
  reload: () => Promise<void>;
}

/**
 * Loads with `load` now, whenever `key` changes and every `everyMs` (the
 * list's period unless told otherwise), so a failed load recovers by itself
 * once the service is back. A failure that ended the sign-in goes to
 * `onSignedOut`; others go to the page's error notice beside the last good data.
 */
export function useResource<T>(
  key: string,
  load: () => Promise<Result<T>>,
  onSignedOut: (message: string) => void,
  everyMs = REFRESH_MS,
): Resource<T> {
  const [data, setData] = useState<T | null>(null);
  const [error, setError] = useState("");
  const [loading, setLoading] = useState(true);
  const loadRef = useRef(load);
  loadRef.current = load;
  const signedOutRef = useRef(onSignedOut);
  signedOutRef.current = onSignedOut;
  const generation = useRef(0);

  const reload = useCallback(async () => {
    const mine = ++generation.current;
    const result = await loadRef.current();
    if (mine !== generation.current) return;
    setLoading(false);
    if (result.ok) {
      setData(result.value);
      setError("");
    } else if (result.signedOut) {
      signedOutRef.current(result.message);
    } else {
      setError(result.message);
    }
  }, []);

  useEffect(() => {
    setData(null);
    setLoading(true);
    void reload();
    if (!everyMs) return undefined;
    const timer = setInterval(() => void reload(), everyMs);
    return () => clearInterval(timer);
  }, [key, everyMs, reload]);

  useReportFailure(error, reload);
  return { data, error, loading, reload };
}
