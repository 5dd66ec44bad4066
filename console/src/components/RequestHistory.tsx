import type { ConsoleApi, TimeRequest } from "../api";
import { clockText, dateKey, formatMinutes, shortDate } from "../format";
import { useResource } from "../useResource";

const STATUS: Record<TimeRequest["status"], string> = { pending: "답 기다림", granted: "승인", declined: "거절" };

function answerText(r: TimeRequest): string {
  if (r.status === "pending") return "아직 답하지 않았습니다";
  const at = r.answered_at ? `${shortDate(dateKey(new Date(r.answered_at)))} ${clockText(new Date(r.answered_at))}` : "";
  const granted = r.status === "granted" && r.granted_minutes !== null ? ` · ${formatMinutes(r.granted_minutes)} 추가` : "";
  return `${STATUS[r.status]} ${at}${granted}`;
}

/** The line shown once the guardian has answered. */
export function answerConfirmation(r: TimeRequest): string {
  return r.status === "granted"
    ? `시간 요청을 승인했습니다. 오늘 ${formatMinutes(r.granted_minutes ?? 0)}이 추가되었습니다.`
    : "시간 요청을 거절했습니다.";
}

/** Past time requests: asked, answered, by whom and how many minutes. */
export function RequestHistory({ api, pcId, onSignedOut }: { api: ConsoleApi; pcId: string; onSignedOut: (message: string) => void }) {
  const requests = useResource(`requests-${pcId}`, () => api.timeRequests(pcId), onSignedOut);
  if (!requests.data) return null;
  const list = [...requests.data].sort((a, b) => b.created_at.localeCompare(a.created_at));
  return (
    <section className="card">
      <h2>시간 요청 기록</h2>
      {list.length === 0 && <p className="muted">아직 받은 시간 요청이 없습니다.</p>}
      <ul className="history">
        {list.map((r) => {
          const asked = new Date(r.created_at);
          return (
            <li key={r.id} className={`history-row ${r.status}`}>
              <span>
                <strong>{formatMinutes(r.requested_minutes)}</strong> 요청 · {shortDate(dateKey(asked))} {clockText(asked)}
              </span>
              {r.message && <span className="request-message">“{r.message}”</span>}
              <span className="muted">{answerText(r)}</span>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
