import type { Result } from "../api";
import { addDays, clockText, formatMinutes, shortDate, WEEKDAY_NAMES, weekdayOf } from "../format";
import { pcDay } from "../pcStatus";
import { groupDays, groupUsageLines } from "../programGroups";
import type { SavedSchedule } from "../rules";
import { chartDays, programTotals, samplesOfDay, type ActivityRow, type BonusRow, type UsageRow } from "../usage";
import { useResource } from "../useResource";
import type { TabProps } from "./tabProps";

const DAYS = 14;
const GROUP_DAYS = 7;

/** "1:30" under a bar: short enough for fourteen bars on a phone. */
function hoursMinutes(minutes: number): string {
  return `${Math.floor(minutes / 60)}:${String(minutes % 60).padStart(2, "0")}`;
}

interface UsageData {
  usage: UsageRow[];
  schedules: SavedSchedule[];
  bonuses: BonusRow[];
  activity: ActivityRow[];
}

export function UsageTab({ api, pcId, view, onSignedOut }: TabProps) {
  const today = pcDay(view.pc, view.now);
  const from = addDays(today, -(DAYS - 1));
  const data = useResource<UsageData>(
    `usage-${pcId}-${today}`,
    async (): Promise<Result<UsageData>> => {
      // 288 five-minute slots make a day; a few more cover a restart's repeats.
      const [usage, schedules, bonuses, activity] = await Promise.all([
        api.usage(pcId, from, today),
        api.listSchedules(pcId),
        api.bonuses(pcId, from, today),
        api.activity(pcId, 300),
      ]);
      if (!usage.ok) return usage;
      if (!schedules.ok) return schedules;
      if (!bonuses.ok) return bonuses;
      if (!activity.ok) return activity;
      return { ok: true, value: { usage: usage.value, schedules: schedules.value, bonuses: bonuses.value, activity: activity.value } };
    },
    onSignedOut,
  );

  const groupUsage = useResource(`group-usage-${pcId}-${today}`, () => api.programUsage(pcId, addDays(today, -(GROUP_DAYS - 1)), today), onSignedOut);

  if (!data.data) return <div className="tab-body">{data.loading && <p className="muted">불러오는 중…</p>}</div>;
  const days = chartDays(today, DAYS, data.data.usage, data.data.schedules, data.data.bonuses);
  const top = Math.max(60, ...days.map((d) => Math.max(d.used, d.goal ?? 0)));
  const samples = samplesOfDay(data.data.activity, today);
  const programs = programTotals(samples);
  const groups = groupUsageLines(groupUsage.data ?? [], today);
  const weekDays = Array.from({ length: GROUP_DAYS }, (_, i) => addDays(today, i - (GROUP_DAYS - 1)));
  const week = groupDays(groupUsage.data ?? [], weekDays);

  return (
    <div className="tab-body">
      <section className="card">
        <h2>최근 14일 사용 시간</h2>
        <p className="muted phone-only">휴대폰 화면에는 최근 7일이 보입니다.</p>
        <div className="chart" aria-hidden="true">
          {days.map((d) => (
            <div key={d.date} className="chart-day">
              <div className="chart-area">
                {d.goal !== null && <span className="chart-goal" style={{ bottom: `${(d.goal / top) * 100}%` }} />}
                <span className={d.over ? "chart-bar over" : "chart-bar"} style={{ height: `${(d.used / top) * 100}%` }} />
              </div>
              <span className="chart-value">{hoursMinutes(d.used)}</span>
              <span className="chart-label">{shortDate(d.date).replace(/ .*/, "")}</span>
            </div>
          ))}
        </div>
        <table className="sr-only">
          <caption>최근 14일 사용 시간과 그날의 허용 시간</caption>
          <thead>
            <tr>
              <th scope="col">날짜</th>
              <th scope="col">사용 시간</th>
              <th scope="col">허용 시간</th>
            </tr>
          </thead>
          <tbody>
            {days.map((d) => (
              <tr key={d.date}>
                <th scope="row">{shortDate(d.date)}</th>
                <td>{formatMinutes(d.used)}</td>
                <td>{d.goal === null ? "규칙 없음" : formatMinutes(d.goal)}{d.over ? " (초과)" : ""}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <p className="muted legend">
          <span className="legend-bar" /> 사용 시간 <span className="legend-goal" /> 그날의 허용 시간 <span className="legend-over" /> 초과 · 막대 아래 숫자는 시:분
        </p>
      </section>
      {groups.length > 0 && (
        <section className="card" aria-label="오늘 그룹별 사용 시간">
          <h2>오늘 그룹별 사용 시간</h2>
          <ul className="group-usage">
            {groups.map((g) => (
              <li key={g.groupId} className={g.over ? "over" : ""}>
                <span className="group-usage-line">
                  <strong>{g.name}</strong>
                  <span>{g.text}</span>
                  <span className="group-left">{g.left}</span>
                </span>
                {g.limit !== null && (
                  <span className="meter" aria-hidden="true">
                    <span style={{ width: `${g.limit === 0 ? 100 : Math.min(100, (g.used / g.limit) * 100)}%` }} />
                  </span>
                )}
              </li>
            ))}
          </ul>
          <div className="group-week" role="region" aria-label="최근 7일 그룹별 사용 시간" tabIndex={0}>
            <table>
              <caption>최근 7일 그룹별 사용 시간 (분)</caption>
              <thead>
                <tr>
                  <th scope="col">그룹</th>
                  {weekDays.map((d) => (
                    <th key={d} scope="col" title={shortDate(d)}>
                      <span aria-hidden="true">{WEEKDAY_NAMES[weekdayOf(d)]}</span>
                      <span className="sr-only">{shortDate(d)}</span>
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {week.map((g) => (
                  <tr key={g.groupId}>
                    <th scope="row">{g.name}</th>
                    {g.cells.map((c) => (
                      <td key={c.date} className={c.over ? "over" : undefined}>
                        {c.used}
                        {c.over && <span className="sr-only"> (제한 {c.limit}분 도달)</span>}
                      </td>
                    ))}
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
          <p className="muted legend">빨간 숫자는 그날의 그룹 제한에 닿은 날입니다.</p>
        </section>
      )}
      <section className="card">
        <h2>오늘 사용한 프로그램</h2>
        {programs.length === 0 && <p className="muted">오늘 기록된 활동이 없습니다.</p>}
        <ul className="programs">
          {programs.map((p) => (
            <li key={p.name}>
              <span className="program-name">{p.name}</span>
              <span className="meter" aria-hidden="true">
                <span style={{ width: `${(p.samples / (programs[0]?.samples ?? 1)) * 100}%` }} />
              </span>
              <span className="muted">약 {formatMinutes(p.minutes)}</span>
            </li>
          ))}
        </ul>
      </section>
      <section className="card">
        <h2>오늘의 활동 기록</h2>
        <p className="muted">5분마다 PC 화면 맨 앞의 프로그램을 기록합니다.</p>
        <ol className="timeline">
          {[...samples].reverse().map((s) => (
            <li key={`${s.logged_minute}-${s.logged_at}`}>
              <time>{clockText(new Date(s.logged_minute))}</time>
              <strong>{s.domain || s.process_name}</strong>
              <span className="muted">{s.window_title}</span>
            </li>
          ))}
        </ol>
      </section>
    </div>
  );
}
