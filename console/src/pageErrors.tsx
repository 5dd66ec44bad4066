// One error notice per page: every loader on the page reports here, and the
// page shows the first failure once, with one button that retries them all.
import { createContext, useCallback, useContext, useEffect, useId, useRef, useState, type ReactNode } from "react";

interface Failure {
  message: string;
  retry: () => Promise<void>;
}

type Report = (id: string, failure: Failure | null) => void;

const ReportContext = createContext<Report | null>(null);

export function PageErrors({ children }: { children: ReactNode }) {
  const [failures, setFailures] = useState<ReadonlyMap<string, Failure>>(new Map());
  const report = useCallback<Report>((id, failure) => {
    setFailures((before) => {
      if (!failure && !before.has(id)) return before;
      const after = new Map(before);
      if (failure) after.set(id, failure);
      else after.delete(id);
      return after;
    });
  }, []);
  const first = [...failures.values()][0];
  return (
    <ReportContext.Provider value={report}>
      {first && (
        <div className="error-box page-error" role="alert">
          <span>{first.message}</span>
          <button
            type="button"
            className="secondary-button"
            onClick={() => {
              for (const failure of failures.values()) void failure.retry();
            }}
          >
            다시 시도
          </button>
        </div>
      )}
      {children}
    </ReportContext.Provider>
  );
}

/** Reports a loader's failure (or its recovery) to the page's one notice. */
export function useReportFailure(message: string, retry: () => Promise<void>): void {
  const report = useContext(ReportContext);
  const id = useId();
  const retryRef = useRef(retry);
  retryRef.current = retry;
  useEffect(() => {
    report?.(id, message ? { message, retry: () => retryRef.current() } : null);
  }, [report, id, message]);
  useEffect(() => () => report?.(id, null), [report, id]);
}
