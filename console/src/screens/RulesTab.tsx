import { useEffect, useState } from "react";
import { Plus, Trash2 } from "lucide-react";
import { WEEKDAY_NAMES } from "../format";
import { checkDay, draftOf, type DayDraft, type SavedSchedule } from "../rules";
import { DoneLine, ErrorBox } from "../components/Notice";
import { useResource } from "../useResource";
import type { TabProps } from "./tabProps";

// Monday first, as a family's week is read.
const WEEK = [1, 2, 3, 4, 5, 6, 0];

export function RulesTab({ api, pcId, onSignedOut, onChanged }: TabProps) {
  const saved = useResource(`rules-${pcId}`, () => api.listSchedules(pcId), onSignedOut);
  const [anyMinute, setAnyMinute] = useState(false);
  return (
    <div className="tab-body">
      <ErrorBox text={saved.error} />
      <label className="check-field">
        <input type="checkbox" checked={anyMinute} onChange={(e) => setAnyMinute(e.target.checked)} />
        1분 단위로 입력 (기본은 5분 단위)
      </label>
      {saved.data &&
        WEEK.map((weekday) => (
          <DayForm
            key={weekday}
            saved={saved.data?.find((s) => s.weekday === weekday)}
            weekday={weekday}
            grid={anyMinute ? 1 : 5}
            onSave={async (rule) => {
              const result = await api.setSchedule(pcId, rule);
              if (!result.ok && result.signedOut) onSignedOut(result.message);
              if (result.ok) onChanged();
              return result.ok ? "" : result.message;
            }}
          />
        ))}
    </div>
  );
}

function DayForm({
  weekday,
  saved,
  grid,
  onSave,
}: {
  weekday: number;
  saved: SavedSchedule | undefined;
  grid: 1 | 5;
  onSave: (rule: Parameters<import("../api").ConsoleApi["setSchedule"]>[1]) => Promise<string>;
}) {
  const [draft, setDraft] = useState<DayDraft>(() => draftOf(weekday, saved));
  const [errors, setErrors] = useState<string[]>([]);
  const [done, setDone] = useState("");
  const [busy, setBusy] = useState(false);
  useEffect(() => setDraft(draftOf(weekday, saved)), [weekday, saved]);

  const name = `${WEEKDAY_NAMES[weekday]}요일`;
  const change = (next: Partial<DayDraft>) => {
    setDraft({ ...draft, ...next });
    setDone("");
  };
  const setWindow = (i: number, part: "start" | "end", value: string) =>
    change({ windows: draft.windows.map((w, j) => (j === i ? { ...w, [part]: value } : w)) });

  async function save() {
    const check = checkDay(draft, grid);
    if (!check.ok) {
      setErrors(check.errors);
      setDone("");
      return;
    }
    setBusy(true);
    setErrors([]);
    const failure = await onSave(check.rule);
    setBusy(false);
    if (failure) setErrors([failure]);
    else setDone(`${name} 규칙을 저장했습니다.`);
  }

  return (
    <form
      className="card day-form"
      aria-label={name}
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <div className="day-head">
        <strong>{name}</strong>
        <label className="check-field">
          <input type="checkbox" checked={draft.enabled} onChange={(e) => change({ enabled: e.target.checked })} />
          사용 허용
        </label>
        <label className="inline-field">
          <span>하루 사용 시간(분)</span>
          <input inputMode="numeric" value={draft.limit} onChange={(e) => change({ limit: e.target.value })} />
        </label>
      </div>
      <div className="windows">
        {draft.windows.length === 0 && <p className="muted">시간대가 없으면 이 요일에는 사용할 수 없습니다.</p>}
        {draft.windows.map((w, i) => (
          <div className="window-row" key={i}>
            <label className="inline-field">
              <span>{i + 1}번째 시작</span>
              <input placeholder="09:00" value={w.start} onChange={(e) => setWindow(i, "start", e.target.value)} />
            </label>
            <span aria-hidden="true">~</span>
            <label className="inline-field">
              <span>{i + 1}번째 끝</span>
              <input placeholder="12:00" value={w.end} onChange={(e) => setWindow(i, "end", e.target.value)} />
            </label>
            <button
              type="button"
              className="icon-button"
              aria-label={`${i + 1}번째 시간대 삭제`}
              onClick={() => change({ windows: draft.windows.filter((_, j) => j !== i) })}
            >
              <Trash2 size={16} aria-hidden="true" />
            </button>
          </div>
        ))}
      </div>
      {errors.length > 0 && (
        <ul className="error-box" role="alert">
          {errors.map((e) => (
            <li key={e}>{e}</li>
          ))}
        </ul>
      )}
      <DoneLine text={done} />
      <div className="day-buttons">
        <button
          type="button"
          className="secondary-button"
          onClick={() => change({ windows: [...draft.windows, { start: "", end: "" }] })}
        >
          <Plus size={16} aria-hidden="true" />
          시간대 추가
        </button>
        <button type="submit" className="primary-button" disabled={busy}>
          {name} 저장
        </button>
      </div>
    </form>
  );
}
