import type { TimeRequestState } from "../controllerState";
import { HourglassIcon } from "./icons";

/** What became of the child's request: waiting, or the guardian's answer until it is read. */
export function timeRequestText(request: TimeRequestState): string {
  if (request.status === "granted") return `요청이 승인되었습니다: ${request.grantedMinutes ?? request.minutes}분`;
  if (request.status === "declined") return "요청이 거절되었습니다";
  return `보호자에게 ${request.minutes}분을 요청했습니다. 답을 기다리고 있습니다.`;
}

export interface TimeRequestStatusProps {
  request: TimeRequestState | null;
  /** Whether the screen offers a new request now. */
  canAsk: boolean;
  onAsk: () => void;
  onDismiss: () => void;
  buttonClassName: string;
}

export function TimeRequestStatus({ request, canAsk, onAsk, onDismiss, buttonClassName }: TimeRequestStatusProps) {
  const pending = request?.status === "pending";
  return (
    <>
      {request && (
        <div className={`time-request-status ${request.status}`} role="status">
          <HourglassIcon size={18} aria-hidden="true" />
          <span>{timeRequestText(request)}</span>
          {!pending && (
            <button type="button" className="status-dismiss" onClick={onDismiss}>
              확인
            </button>
          )}
        </div>
      )}
      {canAsk && !pending && (
        <button type="button" className={buttonClassName} onClick={onAsk}>
          <HourglassIcon size={18} aria-hidden="true" />
          시간 요청
        </button>
      )}
    </>
  );
}
