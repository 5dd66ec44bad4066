import { useCallback, useEffect, useState } from "react";
import { ChevronDown, ChevronUp, Plus, Trash2 } from "lucide-react";
import type { Result } from "../api";
import { formatMinutes, WEEKDAY_NAMES } from "../format";
import { DoneLine, ErrorBox } from "../components/Notice";
import {
  checkGroupName,
  checkLimits,
  guessKind,
  KIND_NAMES,
  limitDraftOf,
  limitsChanged,
  leftOfRow,
  limitsSummary,
  MODE_NAMES,
  normaliseMember,
  type GroupMode,
  type GroupUsageRow,
  type LimitDraft,
  type MemberKind,
  type ProgramGroup,
  type ProgramSuggestion,
} from "../programGroups";
import { pcDay } from "../pcStatus";
import { SAMPLE_MINUTES } from "../usage";
import { useResource } from "../useResource";
import { WEEK_ORDER } from "../weekDraft";
import type { TabProps } from "./tabProps";

const MODES = Object.keys(MODE_NAMES) as GroupMode[];
const SUGGESTIONS_SHOWN = 12;

type Run = (work: () => Promise<Result<unknown>>, done?: string) => Promise<boolean>;

/** Groups of programs and sites with a rule each: a daily limit, always allowed, or blocked. */
export function ProgramsTab({ api, pcId, view, onSignedOut, onDirty }: TabProps & { onDirty: (dirty: boolean) => void }) {
  const groups = useResource(`programs-${pcId}`, () => api.programGroups(pcId), onSignedOut);
  // Today's minutes as the service counted them, on the PC's day, for what is left of each group.
  const today = pcDay(view.pc, view.now);
  const usage = useResource(`programs-usage-${pcId}-${today}`, () => api.programUsage(pcId, today, today), onSignedOut);
  // What the PC used changes slowly; it is loaded again after each change.
  const suggestions = useResource(`program-suggestions-${pcId}`, () => api.programSuggestions(pcId), onSignedOut, 0);
  const [openId, setOpenId] = useState<string | null>(null);
  const [name, setName] = useState("");
  const [mode, setMode] = useState<GroupMode>("limit");
  const [error, setError] = useState("");
  const [done, setDone] = useState("");
  const [dirtyCards, setDirtyCards] = useState<Record<string, boolean>>({});
  const dirty = name.trim() !== "" || Object.values(dirtyCards).some(Boolean);
  useEffect(() => onDirty(dirty), [dirty, onDirty]);
  const cardDirty = useCallback((id: string, value: boolean) => setDirtyCards((d) => (d[id] === value ? d : { ...d, [id]: value })), []);

  const run: Run = async (work, doneText = "") => {
    setError("");
    setDone("");
    const result = await work();
    if (!result.ok) {
      if (result.signedOut) onSignedOut(result.message);
      setError(result.message);
      return false;
    }
    await Promise.all([groups.reload(), suggestions.reload(), usage.reload()]);
    setDone(doneText ? `${doneText} PC에는 다음 동기화 때 반영됩니다.` : "");
    return true;
  };

  async function create() {
    const checked = checkGroupName(name);
    if (!checked.ok) return setError(checked.error);
    const result = await api.createProgramGroup(pcId, checked.name, mode);
    if (await run(async () => result, `"${checked.name}" 그룹을 만들었습니다.`)) {
      setName("");
      if (result.ok) setOpenId(result.value.id);
    }
  }

  return (
    <div className="tab-body">
      <ErrorBox text={error} focus />
      <DoneLine text={done} />
      <section className="card" aria-label="새 그룹">
        <h2>프로그램·사이트 그룹</h2>
        <p className="muted">
          게임처럼 묶어서 하루 제한을 두거나, 공부에 쓰는 사이트는 항상 허용하고, 쓰면 안 되는 프로그램은 차단합니다. 항상 허용한
          그룹도 보호자 잠금이나 허용 시간 밖에서는 쓸 수 없습니다.
        </p>
        <form
          className="group-form"
          onSubmit={(e) => {
            e.preventDefault();
            void create();
          }}
        >
          <label className="inline-field grow">
            <span>그룹 이름</span>
            <input placeholder="예: 게임" maxLength={40} value={name} onChange={(e) => setName(e.target.value)} />
          </label>
          <ModePicker label="새 그룹의 규칙" mode={mode} onPick={setMode} />
          <button type="submit" className="primary-button">
            <Plus size={16} aria-hidden="true" />
            그룹 만들기
          </button>
        </form>
      </section>
      {groups.data?.length === 0 && <p className="muted">아직 그룹이 없습니다. 그룹이 없으면 모든 프로그램이 하루 사용 시간만 따릅니다.</p>}
      {groups.data?.map((group) => (
        <GroupCard
          key={group.id}
          group={group}
          left={leftToday(usage.data, group.id)}
          open={openId === group.id}
          onToggle={() => setOpenId((id) => (id === group.id ? null : group.id))}
          suggestions={suggestions.data ?? []}
          api={api}
          run={run}
          onError={setError}
          onDirty={cardDirty}
        />
      ))}
    </div>
  );
}

function leftToday(rows: readonly GroupUsageRow[] | null | undefined, groupId: string): string | null {
  const row = rows?.find((r) => r.group_id === groupId);
  return row ? leftOfRow(row) : null;
}

function ModePicker({ label, mode, onPick }: { label: string; mode: GroupMode; onPick: (mode: GroupMode) => void }) {
  return (
    <div className="chips" role="group" aria-label={label}>
      {MODES.map((m) => (
        <button key={m} type="button" className="chip mode-chip" aria-pressed={m === mode} onClick={() => onPick(m)}>
          {MODE_NAMES[m]}
        </button>
      ))}
    </div>
  );
}

interface GroupCardProps {
  group: ProgramGroup;
  /** What is left of it today ("30분 남음"); null until known. */
  left: string | null;
  open: boolean;
  onToggle: () => void;
  suggestions: ProgramSuggestion[];
  api: TabProps["api"];
  run: Run;
  onError: (text: string) => void;
  onDirty: (groupId: string, dirty: boolean) => void;
}

function GroupCard({ group, left, open, onToggle, suggestions, api, run, onError, onDirty }: GroupCardProps) {
  const [name, setName] = useState(group.name);
  const [limits, setLimits] = useState<LimitDraft>(() => limitDraftOf(group.limits));
  const [memberText, setMemberText] = useState("");
  const [kind, setKind] = useState<MemberKind | "auto">("auto");
  const savedLimits = JSON.stringify(group.limits);

  // What the service saved replaces the form's field when it changes, and
  // leaves the other fields' edits alone.
  useEffect(() => setName(group.name), [group.name]);
  useEffect(() => setLimits(limitDraftOf(group.limits)), [savedLimits]);

  const dirty = name.trim() !== group.name || memberText.trim() !== "" || (group.mode === "limit" && limitsChanged(limits, group.limits));
  useEffect(() => onDirty(group.id, dirty), [dirty, group.id, onDirty]);
  useEffect(() => () => onDirty(group.id, false), [group.id, onDirty]);

  const rule = group.mode === "limit" ? `${MODE_NAMES.limit} · ${limitsSummary(group.limits)}` : MODE_NAMES[group.mode];
  const open_ = suggestions.filter((s) => s.group_id === null).slice(0, SUGGESTIONS_SHOWN);
  const elsewhere = suggestions.filter((s) => s.group_id !== null && s.group_id !== group.id).slice(0, SUGGESTIONS_SHOWN);

  async function rename() {
    const checked = checkGroupName(name);
    if (!checked.ok) return onError(checked.error);
    await run(() => api.renameProgramGroup(group.id, checked.name), "그룹 이름을 바꿨습니다.");
  }

  async function saveLimits() {
    const checked = checkLimits(limits);
    if (!checked.ok) return onError(checked.errors.join(" "));
    await run(() => api.setProgramGroupLimits(group.id, checked.limits), `"${group.name}" 그룹의 제한을 저장했습니다.`);
  }

  async function add(memberKind: MemberKind, text: string) {
    const checked = normaliseMember(memberKind, text);
    if (!checked.ok) return onError(checked.error);
    const { member } = checked;
    if (await run(() => api.addProgramMember(group.id, member.kind, member.value), `${member.value}을(를) "${group.name}" 그룹에 넣었습니다.`)) {
      setMemberText("");
    }
  }

  async function remove() {
    if (!window.confirm(`"${group.name}" 그룹을 삭제할까요? 그룹의 프로그램은 하루 사용 시간만 따르게 됩니다.`)) return;
    await run(() => api.deleteProgramGroup(group.id), `"${group.name}" 그룹을 삭제했습니다.`);
  }

  const setDay = (weekday: number, text: string) =>
    setLimits((l) => ({ ...l, days: l.days.map((d, i) => (i === weekday ? text : d)) }));

  return (
    <section className="card group-card" aria-label={group.name}>
      <button type="button" className="group-head" aria-expanded={open} onClick={onToggle}>
        <span className="group-title">
          <strong>{group.name}</strong>
          <span className="muted">
            {rule} · {group.members.length}개
          </span>
          {left !== null && <span className="group-left">오늘 {left}</span>}
        </span>
        {open ? <ChevronUp size={18} aria-hidden="true" /> : <ChevronDown size={18} aria-hidden="true" />}
      </button>
      {open && (
        <div className="group-body">
          <form
            className="button-row"
            onSubmit={(e) => {
              e.preventDefault();
              void rename();
            }}
          >
            <label className="inline-field grow">
              <span>이름</span>
              <input maxLength={40} value={name} onChange={(e) => setName(e.target.value)} />
            </label>
            <button type="submit" className="secondary-button" disabled={name.trim() === group.name}>
              이름 저장
            </button>
          </form>

          <h3>규칙</h3>
          <ModePicker
            label={`${group.name} 규칙`}
            mode={group.mode}
            onPick={(m) => void (m !== group.mode && run(() => api.setProgramGroupMode(group.id, m), `"${group.name}" 그룹을 ${MODE_NAMES[m]}(으)로 바꿨습니다.`))}
          />
          {group.mode === "always" && <p className="muted">하루 사용 시간에 들어가지 않고, 하루 사용 시간을 다 써도 쓸 수 있습니다.</p>}
          {group.mode === "blocked" && <p className="muted">이 그룹의 프로그램은 닫히고, 사이트는 열리지 않습니다.</p>}
          {group.mode === "limit" && (
            <form
              className="limits-form"
              onSubmit={(e) => {
                e.preventDefault();
                void saveLimits();
              }}
            >
              <label className="check-field">
                <input
                  type="checkbox"
                  checked={limits.sameEveryDay}
                  onChange={(e) =>
                    setLimits((l) =>
                      e.target.checked ? { ...l, sameEveryDay: true, every: l.days[1] ?? "" } : { ...l, sameEveryDay: false, days: l.days.map(() => l.every) },
                    )
                  }
                />
                매일 같은 제한
              </label>
              {limits.sameEveryDay ? (
                <label className="inline-field">
                  <span>하루 제한</span>
                  <input placeholder="예: 1시간" value={limits.every} onChange={(e) => setLimits((l) => ({ ...l, every: e.target.value }))} />
                </label>
              ) : (
                <div className="limit-days">
                  {WEEK_ORDER.map((d) => (
                    <label key={d} className="inline-field">
                      <span>{WEEKDAY_NAMES[d]}요일 제한</span>
                      <input placeholder="없음" value={limits.days[d] ?? ""} onChange={(e) => setDay(d, e.target.value)} />
                    </label>
                  ))}
                </div>
              )}
              <p className="muted">비워 두면 그 요일에는 그룹 제한이 없고 하루 사용 시간만 따릅니다.</p>
              <button type="submit" className="primary-button">
                제한 저장
              </button>
            </form>
          )}

          <h3>프로그램과 사이트</h3>
          {group.members.length === 0 && <p className="muted">아직 없습니다. 아래에서 고르거나 입력해 주세요.</p>}
          <ul className="member-list">
            {group.members.map((m) => (
              <li key={`${m.kind}-${m.value}`}>
                <span className="member-value">{m.value}</span>
                <span className="muted">{KIND_NAMES[m.kind]}</span>
                <button
                  type="button"
                  className="icon-button"
                  aria-label={`${m.value} 빼기`}
                  onClick={() => void run(() => api.removeProgramMember(group.id, m.kind, m.value), `${m.value}을(를) 뺐습니다.`)}
                >
                  <Trash2 size={18} aria-hidden="true" />
                </button>
              </li>
            ))}
          </ul>
          <form
            className="button-row"
            onSubmit={(e) => {
              e.preventDefault();
              void add(kind === "auto" ? guessKind(memberText) : kind, memberText);
            }}
          >
            <label className="inline-field grow">
              <span>프로그램 또는 사이트</span>
              <input placeholder="예: minecraft.exe, youtube.com" value={memberText} onChange={(e) => setMemberText(e.target.value)} />
            </label>
            <label className="inline-field">
              <span>종류</span>
              <select value={kind} onChange={(e) => setKind(e.target.value as MemberKind | "auto")}>
                <option value="auto">자동</option>
                <option value="program">프로그램</option>
                <option value="site">사이트</option>
              </select>
            </label>
            <button type="submit" className="secondary-button">
              <Plus size={16} aria-hidden="true" />
              추가
            </button>
          </form>

          <h3>최근 14일에 쓴 것</h3>
          {open_.length === 0 && elsewhere.length === 0 && <p className="muted">아직 기록된 프로그램이 없습니다.</p>}
          <ul className="suggestions">
            {open_.map((s) => (
              <li key={`${s.kind}-${s.value}`}>
                <button type="button" className="secondary-button suggestion" aria-label={`${s.value} 추가`} onClick={() => void add(s.kind, s.value)}>
                  <Plus size={16} aria-hidden="true" />
                  <span className="member-value">{s.value}</span>
                  <span className="muted">
                    {KIND_NAMES[s.kind]} · 약 {formatMinutes(s.samples * SAMPLE_MINUTES)}
                  </span>
                </button>
              </li>
            ))}
            {elsewhere.map((s) => (
              <li key={`${s.kind}-${s.value}`} className="muted suggestion-taken">
                {s.value} · {s.group_name} 그룹에 있음
              </li>
            ))}
          </ul>

          <div className="button-row">
            <button type="button" className="danger-button" onClick={() => void remove()}>
              <Trash2 size={16} aria-hidden="true" />
              그룹 삭제
            </button>
          </div>
        </div>
      )}
    </section>
  );
}
