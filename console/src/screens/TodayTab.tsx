import { useState } from "react";
import { Lock, Unlock } from "lucide-react";
import type { PcSummary } from "../api";
import { dateKey, formatMinutes } from "../format";
import { DoneLine, ErrorBox } from "../components/Notice";
import { todaysAllowance } from "../summary";
import type { TabProps } from "./tabProps";

export function TodayTab({ api, pcId, pc, onSignedOut, onChanged }: TabProps & { pc: PcSummary }) {
  const [custom, setCustom] = useState("");
  const [error, setError] = useState("");
  const [done, setDone] = useState("");
  const [busy, setBusy] = useState(false);
  // Shown at once; put back if the service refuses.
  const [locked, setLocked] = useState(pc.forced_lock);

  async function run<T>(work: () => Promise<import("../api").Result<T>>, success: string): Promise<boolean> {
    setBusy(true);
    setError("");
    setDone("");
    const result = await work();
    setBusy(false);
    if (!result.ok) {
      if (result.signedOut) onSignedOut(result.message);
      setError(result.message);
      return false;
    }
    setDone(success);
    onChanged();
    return true;
  }

  function addBonus(minutes: number) {
    void run(() => api.addBonus(pcId, pc.today ?? dateKey(new Date()), minutes), `오늘 사용 시간을 ${formatMinutes(minutes)} 늘렸습니다.`);
  }

  function addCustom() {
    const text = custom.trim();
    const minutes = Number(text);
    if (!/^\d+$/.test(text) || minutes < 1 || minutes > 1440) {
      setError("추가할 시간은 1분에서 1440분 사이의 숫자로 입력해 주세요.");
      setDone("");
      return;
    }
    addBonus(minutes);
    setCustom("");
  }

  async function toggleLock() {
    const next = !locked;
    setLocked(next);
    const ok = await run(
      () => api.setForcedLock(pcId, next),
      next ? "PC를 잠갔습니다. 10초 안에 PC 화면이 잠깁니다." : "잠금을 풀었습니다. 10초 안에 PC를 다시 쓸 수 있습니다.",
    );
    if (!ok) setLocked(!next);
  }

  const allowance = todaysAllowance(pc);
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
            <span>직접 입력(분)</span>
            <input inputMode="numeric" value={custom} onChange={(e) => setCustom(e.target.value)} />
          </label>
          <button type="submit" className="primary-button" disabled={busy}>
            추가
          </button>
        </form>
      </section>
      <section className="card">
        <h2>즉시 잠금</h2>
        <p className="muted">켜 두면 규칙과 상관없이 PC가 잠깁니다.</p>
        <button
          type="button"
          role="switch"
          aria-checked={locked}
          className={locked ? "lock-toggle on" : "lock-toggle"}
          disabled={busy}
          onClick={() => void toggleLock()}
        >
          {locked ? <Lock size={18} aria-hidden="true" /> : <Unlock size={18} aria-hidden="true" />}
          {locked ? "잠금 켜짐" : "잠금 꺼짐"}
        </button>
      </section>
    </div>
  );
}
