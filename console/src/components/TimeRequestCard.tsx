import { useState } from "react";
import { Hourglass } from "lucide-react";
import type { ConsoleApi, TimeRequest } from "../api";
import { clockText } from "../format";
import { ErrorBox } from "./Notice";

/** An open time request with its two answers; the grant may name another amount. */
export function TimeRequestCard({
  api,
  request,
  onAnswered,
  onSignedOut,
}: {
  api: ConsoleApi;
  request: TimeRequest;
  onAnswered: (answer: TimeRequest) => void;
  onSignedOut: (message: string) => void;
}) {
  const [minutes, setMinutes] = useState(String(request.requested_minutes));
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);

  async function answer(grant: boolean) {
    let amount: number | undefined;
    if (grant) {
      amount = Number(minutes.trim());
      if (!/^\d+$/.test(minutes.trim()) || amount < 1 || amount > 1440) {
        setError("추가할 시간은 1분에서 1440분 사이의 숫자로 입력해 주세요.");
        return;
      }
    }
    setBusy(true);
    setError("");
    const result = await api.answerRequest(request.id, grant, amount);
    setBusy(false);
    if (result.ok) onAnswered(result.value);
    else if (result.signedOut) onSignedOut(result.message);
    else setError(result.message);
  }

  return (
    <section className="request-card" aria-label="시간 요청">
      <div className="request-head">
        <Hourglass size={18} aria-hidden="true" />
        <strong>{request.requested_minutes}분 더 쓰고 싶어요</strong>
        <span className="muted">{clockText(new Date(request.created_at))} 요청</span>
      </div>
      {request.message && <p className="request-message">“{request.message}”</p>}
      <ErrorBox text={error} />
      <div className="request-actions">
        <label className="inline-field">
          <span>승인할 시간(분)</span>
          <input inputMode="numeric" value={minutes} onChange={(e) => setMinutes(e.target.value)} />
        </label>
        <span className="request-buttons">
          <button type="button" className="primary-button" disabled={busy} onClick={() => void answer(true)}>
            승인
          </button>
          <button type="button" className="secondary-button" disabled={busy} onClick={() => void answer(false)}>
            거절
          </button>
        </span>
      </div>
    </section>
  );
}
