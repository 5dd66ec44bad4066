import { useState } from "react";
import { Lock, Unlock } from "lucide-react";
import type { Result } from "../api";
import { formatMinutes } from "../format";
import { DoneLine, ErrorBox } from "../components/Notice";
import { RequestHistory } from "../components/RequestHistory";
import { bonusWarning, pcDay } from "../pcStatus";
import { todaysAllowance } from "../summary";
import { parseDuration } from "../timeText";
import { LockUntilForm } from "./LockUntilForm";
import type { TabProps } from "./tabProps";

export function TodayTab({ api, pcId, view, onSignedOut, onChanged }: TabProps) {
  const { pc } = view;
  const [custom, setCustom] = useState("");
  const [error, setError] = useState("");
  const [done, setDone] = useState("");
  const [busy, setBusy] = useState(false);
  // Minutes waiting for "add anyway" after a warning that they would unlock nothing.
  const [pending, setPending] = useState<{ minutes: number; warning: string } | null>(null);
  const today = pcDay(pc, view.now);

  async function run<T>(work: () => Promise<Result<T>>, success: string): Promise<boolean> {
    setBusy(true);
    setError("");
    setDone("");
    const result = await work();
    setBusy(false);
    onChanged();
    if (!result.ok) {
      if (result.signedOut) onSignedOut(result.message);
      setError(result.message);
      return false;
    }
    setDone(success);
    return true;
  }

  function addBonus(minutes: number, confirmed = false) {
    const warning = bonusWarning(view, today);
    if (warning && !confirmed) {
      setPending({ minutes, warning });
      return;
    }
    setPending(null);
    void run(() => api.addBonus(pcId, today, minutes), `오늘 사용 시간을 ${formatMinutes(minutes)} 늘렸습니다.`);
  }

  function addCustom() {
    const minutes = parseDuration(custom);
    if (minutes === null || minutes < 1 || minutes > 1440) {
      setError("추가할 시간은 1분에서 24시간 사이로 입력해 주세요. (예: 30, 1시간 30분)");
      setDone("");
      return;
    }
    addBonus(minutes);
    setCustom("");
  }

  const allowance = todaysAllowance(pc);
  // The switch shows what the service holds; while a change is on its way it says so.
  const locked = pc.forced_lock;
  return (
    <div className="tab-body">
      <section className="card">
        <h2>오늘 사용 시간</h2>
        <p className="big-number">
          {formatMinutes(pc.used_minutes)} <span className="muted">/ {allowance === null ? "규칙 없음" : formatMinutes(allowance)}</span>
        </p>
        {pc.bonus_minutes > 0 && <p className="muted">오늘 추가한 시간 {formatMinutes(pc.bonus_minutes)} 포함</p>}
      </section>
      <ErrorBox text={error} />
      <DoneLine text={done} />
      <section className="card">
        <h2>추가 시간</h2>
        <div className="button-row">
          {[15, 30, 60].map((m) => (
            <button key={m} type="button" className="secondary-button" disabled={busy} onClick={() => addBonus(m)}>
              +{m}분
            </button>
          ))}
        </div>
        <form
          className="button-row"
          onSubmit={(e) => {
            e.preventDefault();
            addCustom();
          }}
        >
          <label className="inline-field">
            <span>직접 입력</span>
            <input value={custom} placeholder="예: 1시간 30분" onChange={(e) => setCustom(e.target.value)} />
          </label>
          <button type="submit" className="primary-button" disabled={busy}>
            추가
          </button>
        </form>
        {pending && (
          <div className="warning-box" role="alert">
            <p>{pending.warning}</p>
            <div className="button-row">
              <button type="button" className="secondary-button" onClick={() => addBonus(pending.minutes, true)}>
                그래도 {formatMinutes(pending.minutes)} 추가
              </button>
              <button type="button" className="ghost-button" onClick={() => setPending(null)}>
                취소
              </button>
            </div>
          </div>
        )}
      </section>
      <section className="card">
        <h2>지금 잠그기</h2>
        <p className="muted">잠그는 동안에는 규칙과 상관없이 PC가 잠깁니다. 10초 안에 PC에 반영됩니다.</p>
        <button
          type="button"
          role="switch"
          aria-checked={locked}
          className={locked ? "lock-toggle on" : "lock-toggle"}
          disabled={busy}
          onClick={() =>
            void run(
              () => api.setForcedLock(pcId, !locked),
              locked ? "잠금을 풀었습니다. 10초 안에 PC를 다시 쓸 수 있습니다." : "PC를 잠갔습니다. 10초 안에 PC 화면이 잠깁니다.",
            )
          }
        >
          {locked ? <Lock size={18} aria-hidden="true" /> : <Unlock size={18} aria-hidden="true" />}
          {busy ? "바꾸는 중…" : locked ? "보호자 잠금 켜짐" : "보호자 잠금 꺼짐"}
        </button>
        <LockUntilForm
          view={view}
          busy={busy}
          onLock={(until, label) => void run(() => api.setForcedLockUntil(pcId, until.toISOString()), `${label} PC를 잠갔습니다.`)}
        />
      </section>
      <RequestHistory api={api} pcId={pcId} onSignedOut={onSignedOut} />
    </div>
  );
}
