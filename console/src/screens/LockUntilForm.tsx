import { useState } from "react";
import { instantToday, serviceNow, type PcView } from "../pcStatus";
import { parseClock } from "../timeText";
import { ErrorBox } from "../components/Notice";

/** A lock with an end: for 30, 60 or 120 minutes, or until a time today on the PC's clock. */
export function LockUntilForm({ view, busy, onLock }: { view: PcView; busy: boolean; onLock: (until: Date, label: string) => void }) {
  const [text, setText] = useState("");
  const [error, setError] = useState("");

  function lockFor(minutes: number) {
    setError("");
    onLock(new Date(serviceNow(view).getTime() + minutes * 60_000), `${minutes}분 동안`);
  }

  function lockUntil() {
    const minute = parseClock(text);
    if (minute === null) {
      setError("끝나는 시각을 21:30 또는 오후 9시 30분처럼 입력해 주세요.");
      return;
    }
    const until = instantToday(view, minute);
    if (!until) {
      setError("이미 지난 시각입니다. 오늘 남은 시각을 입력해 주세요.");
      return;
    }
    setError("");
    onLock(until, `${text.trim()}까지`);
  }

  return (
    <div className="lock-until">
      <p className="muted">끝나는 때를 정해 잠그면 그때 PC가 저절로 풀립니다.</p>
      <div className="button-row">
        {[30, 60, 120].map((m) => (
          <button key={m} type="button" className="secondary-button" disabled={busy} onClick={() => lockFor(m)}>
            {m < 60 ? `${m}분` : `${m / 60}시간`} 잠그기
          </button>
        ))}
      </div>
      <form
        className="button-row"
        onSubmit={(e) => {
          e.preventDefault();
          lockUntil();
        }}
      >
        <label className="inline-field">
          <span>오늘 이 시각까지</span>
          <input value={text} placeholder="예: 21:30" onChange={(e) => setText(e.target.value)} />
        </label>
        <button type="submit" className="secondary-button" disabled={busy}>
          그때까지 잠그기
        </button>
      </form>
      <ErrorBox text={error} />
    </div>
  );
}
