import { useEffect, useState } from "react";
import { Copy, Plus, Trash2 } from "lucide-react";
import { WEEKDAY_NAMES } from "../format";
import type { DayDraft } from "../rules";
import { DoneLine } from "../components/Notice";
import { useResource } from "../useResource";
import { daySummary, daysDiffer, newDay, planSave, PRESETS, setDays, WEEK_ORDER, weekOf, type WeekDraft } from "../weekDraft";
import type { TabProps } from "./tabProps";

/** The week's rules in one form: pick days, edit them together, save once. */
export function RulesTab({ api, pcId, onSignedOut, onChanged, onDirty }: TabProps & { onDirty: (dirty: boolean) => void }) {
  const saved = useResource(`rules-${pcId}`, () => api.listSchedules(pcId), onSignedOut);
  const [base, setBase] = useState<WeekDraft | null>(null);
  const [week, setWeek] = useState<WeekDraft | null>(null);
  const [days, setDaysChosen] = useState<number[]>([]);
  const [copyFrom, setCopyFrom] = useState(1);
  const [anyMinute, setAnyMinute] = useState(false);
  const [errors, setErrors] = useState<string[]>([]);
  const [done, setDone] = useState("");
  const [busy, setBusy] = useState(false);

  const dirty = base !== null && week !== null && JSON.stringify(base) !== JSON.stringify(week);
  useEffect(() => onDirty(dirty), [dirty, onDirty]);

  // The service's week replaces the form's unless the guardian is editing it.
  useEffect(() => {
    if (!saved.data) return;
    const fresh = weekOf(saved.data);
    if (!dirty) {
      setBase(fresh);
      setWeek(fresh);
    } else setBase(fresh);
  }, [saved.data]);

  if (!week || !base) return null;
  const first = days[0];
  const current = first === undefined ? null : (week[first] ?? null);
  const plan = planSave(base, week, anyMinute ? 1 : 5);

  function edit(next: DayDraft | null) {
    setWeek((w) => (w ? setDays(w, days, next) : w));
    setDone("");
  }
  const change = (part: Partial<DayDraft>) => current && edit({ ...current, ...part });
  const setWindow = (i: number, part: "start" | "end", value: string) =>
    current && change({ windows: current.windows.map((w, j) => (j === i ? { ...w, [part]: value } : w)) });
  const toggleDay = (d: number) => setDaysChosen((chosen) => (chosen.includes(d) ? chosen.filter((x) => x !== d) : [...chosen, d].sort()));

  async function save() {
    if (!plan.ok) {
      setErrors(plan.errors);
      return;
    }
    setBusy(true);
    setErrors([]);
    const failures: string[] = [];
    for (const c of plan.changes) {
      const result = c.kind === "set" ? await api.setSchedule(pcId, c.rule) : await api.deleteSchedule(pcId, c.weekday);
      if (!result.ok) {
        if (result.signedOut) return onSignedOut(result.message);
        failures.push(`${WEEKDAY_NAMES[c.weekday]}요일: ${result.message}`);
      }
    }
    setBusy(false);
    await saved.reload();
    onChanged();
    if (failures.length) setErrors(failures);
    else {
      setBase(week);
      setDone(`주간 규칙을 저장했습니다. ${plan.summary.length}개 요일이 바뀌었습니다. PC에는 다음 동기화 때 반영됩니다.`);
    }
  }

  return (
    <div className="tab-body">
      <section className="card week-card" aria-label="이번 주 규칙">
        <h2>요일별 규칙</h2>
        <ul className="week-list">
          {WEEK_ORDER.map((d) => (
            <li key={d}>
              <button type="button" className={days.includes(d) ? "week-day chosen" : "week-day"} onClick={() => setDaysChosen([d])}>
                <strong>{WEEKDAY_NAMES[d]}</strong>
                <span className={week[d] ? "" : "muted"}>{daySummary(week[d] ?? null)}</span>
              </button>
            </li>
          ))}
        </ul>
      </section>
      <section className="card" aria-label="규칙 편집">
        <h2>고칠 요일</h2>
        <div className="chips" role="group" aria-label="요일 선택">
          {WEEK_ORDER.map((d) => (
            <button key={d} type="button" className="chip" aria-pressed={days.includes(d)} onClick={() => toggleDay(d)}>
              {WEEKDAY_NAMES[d]}
            </button>
          ))}
        </div>
        <div className="button-row">
          {PRESETS.map((p) => (
            <button key={p.name} type="button" className="secondary-button" onClick={() => setDaysChosen(p.days)}>
              {p.name}
            </button>
          ))}
        </div>
        {days.length === 0 && <p className="muted">위에서 요일을 고르거나 매일·평일·주말을 눌러 주세요.</p>}
        {days.length > 0 && daysDiffer(week, days) && (
          <p className="notice-text">고른 요일의 규칙이 서로 다릅니다. 여기서 고치면 모두 {WEEKDAY_NAMES[first!]}요일 규칙을 따라 같아집니다.</p>
        )}
        {days.length > 0 && !current && (
          <div className="button-row">
            <p className="muted">규칙 없음: 이 요일에는 PC가 하루 종일 잠깁니다.</p>
            <button type="button" className="primary-button" onClick={() => edit(newDay(first!))}>
              <Plus size={16} aria-hidden="true" />
              규칙 만들기
            </button>
          </div>
        )}
        {current && (
          <div className="day-form">
            <label className="check-field">
              <input type="checkbox" checked={current.enabled} onChange={(e) => change({ enabled: e.target.checked })} />
              사용 허용
            </label>
            <label className="inline-field">
              <span>하루 사용 시간</span>
              <input value={current.limit} placeholder="예: 1시간 30분" onChange={(e) => change({ limit: e.target.value })} />
            </label>
            <div className="windows">
              {current.windows.length === 0 && <p className="muted">허용 시간이 없으면 이 요일에는 사용할 수 없습니다.</p>}
              {current.windows.map((w, i) => (
                <div className="window-row" key={i}>
                  <label className="inline-field">
                    <span>{i + 1}번째 시작</span>
                    <input placeholder="16:00" value={w.start} onChange={(e) => setWindow(i, "start", e.target.value)} />
                  </label>
                  <span aria-hidden="true">~</span>
                  <label className="inline-field">
                    <span>{i + 1}번째 끝</span>
                    <input placeholder="오후 9시" value={w.end} onChange={(e) => setWindow(i, "end", e.target.value)} />
                  </label>
                  <button
                    type="button"
                    className="icon-button"
                    aria-label={`${i + 1}번째 허용 시간 삭제`}
                    onClick={() => change({ windows: current.windows.filter((_, j) => j !== i) })}
                  >
                    <Trash2 size={18} aria-hidden="true" />
                  </button>
                </div>
              ))}
            </div>
            <div className="button-row">
              <button type="button" className="secondary-button" onClick={() => change({ windows: [...current.windows, { start: "", end: "" }] })}>
                <Plus size={16} aria-hidden="true" />
                허용 시간 추가
              </button>
              <button type="button" className="danger-button" onClick={() => edit(null)}>
                <Trash2 size={16} aria-hidden="true" />
                규칙 삭제
              </button>
            </div>
          </div>
        )}
        {days.length > 0 && (
          <div className="button-row copy-row">
            <label className="inline-field">
              <span>복사할 요일</span>
              <select value={copyFrom} onChange={(e) => setCopyFrom(Number(e.target.value))}>
                {WEEK_ORDER.map((d) => (
                  <option key={d} value={d}>
                    {WEEKDAY_NAMES[d]}요일
                  </option>
                ))}
              </select>
            </label>
            <button type="button" className="secondary-button" onClick={() => edit(week[copyFrom] ?? null)}>
              <Copy size={16} aria-hidden="true" />
              고른 요일에 복사
            </button>
          </div>
        )}
      </section>
      <section className="card save-card" aria-label="저장">
        <label className="check-field">
          <input type="checkbox" checked={anyMinute} onChange={(e) => setAnyMinute(e.target.checked)} />
          1분 단위로 입력 (기본은 5분 단위)
        </label>
        {plan.ok && plan.summary.length > 0 && (
          <div>
            <h3>저장하면 바뀌는 것</h3>
            <ul className="summary-list">
              {plan.summary.map((line) => (
                <li key={line}>{line}</li>
              ))}
            </ul>
          </div>
        )}
        {plan.ok && plan.warnings.length > 0 && (
          <ul className="warning-box">
            {plan.warnings.map((w) => (
              <li key={w}>{w}</li>
            ))}
          </ul>
        )}
        {errors.length > 0 && (
          <ul className="error-box" role="alert">
            {errors.map((e) => (
              <li key={e}>{e}</li>
            ))}
          </ul>
        )}
        <DoneLine text={done} />
        <div className="button-row">
          <button type="button" className="primary-button" disabled={busy || !dirty} onClick={() => void save()}>
            주간 규칙 저장
          </button>
          <button
            type="button"
            className="ghost-button"
            disabled={busy || !dirty}
            onClick={() => {
              setWeek(base);
              setErrors([]);
            }}
          >
            되돌리기
          </button>
        </div>
      </section>
    </div>
  );
}
