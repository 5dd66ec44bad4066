import { useState } from "react";
import { ChevronLeft, ChevronRight, Printer } from "lucide-react";
import { addDays, clockText, dateKey, formatMinutes, shortDate } from "../format";
import { groupWeekText } from "@norvik/policy";
import { eventTitle } from "../events";
import { pcDay } from "../pcStatus";
import { allowedTotal, mondayOf, percent, totalComparison, weekLabel } from "../report";
import { useResource } from "../useResource";
import type { TabProps } from "./tabProps";

/** One week of one PC on one printable page: days, totals, programs, requests, checklist, tampering. */
export function ReportTab({ api, pcId, view, onSignedOut }: TabProps) {
  const thisWeek = mondayOf(pcDay(view.pc, view.now));
  const [week, setWeek] = useState(thisWeek);
  const report = useResource(`report-${pcId}-${week}`, () => api.weeklyReport(pcId, week), onSignedOut, 0);
  const r = report.data;
  const allowed = r ? allowedTotal(r.days) : null;

  return (
    <div className="tab-body report">
      <div className="card week-picker no-print">
        <button type="button" className="icon-button" aria-label="지난주" onClick={() => setWeek(addDays(week, -7))}>
          <ChevronLeft size={18} aria-hidden="true" />
        </button>
        <label className="inline-field">
          <span className="sr-only">보고서 주</span>
          <input
            type="date"
            value={week}
            max={thisWeek}
            onChange={(e) => e.target.value && setWeek(mondayOf(e.target.value))}
          />
        </label>
        <button
          type="button"
          className="icon-button"
          aria-label="다음 주"
          disabled={week >= thisWeek}
          onClick={() => setWeek(addDays(week, 7))}
        >
          <ChevronRight size={18} aria-hidden="true" />
        </button>
        <button type="button" className="secondary-button" onClick={() => window.print()}>
          <Printer size={16} aria-hidden="true" />
          인쇄
        </button>
      </div>
      {report.loading && <p className="muted">불러오는 중…</p>}
      {r && (
        <article className="card report-sheet" aria-labelledby="report-title">
          <header className="report-head">
            <h2 id="report-title">
              주간 보고서 · {r.pcName}
            </h2>
            <span className="muted">{weekLabel(r.weekStart)}</span>
          </header>
          <div className="report-figures">
            <p>
              <span className="muted">이번 주 사용</span>
              <strong data-testid="report-total">{formatMinutes(r.totalMinutes)}</strong>
              <span className="muted">{allowed !== null ? `허용 ${formatMinutes(allowed)}` : "허용 시간 없음"}</span>
            </p>
            <p>
              <span className="muted">지난주</span>
              <strong data-testid="report-previous">{formatMinutes(r.previousTotalMinutes)}</strong>
              <span className="muted">{totalComparison(r.totalMinutes, r.previousTotalMinutes)}</span>
            </p>
            <p>
              <span className="muted">시간 요청</span>
              <strong data-testid="report-requests">
                {r.timeRequests.asked}번 중 {r.timeRequests.granted}번 승인
              </strong>
              <span className="muted">추가된 시간 {formatMinutes(r.timeRequests.grantedMinutes)}</span>
            </p>
            <p>
              <span className="muted">체크리스트</span>
              <strong data-testid="report-checklist">
                {r.checklist.done}/{r.checklist.total} 완료
              </strong>
              <span className="muted">{percent(r.checklist.done, r.checklist.total)}%</span>
            </p>
          </div>
          <table className="report-table">
            <caption className="sr-only">날마다 사용한 시간과 허용 시간</caption>
            <thead>
              <tr>
                <th scope="col">날짜</th>
                <th scope="col">사용</th>
                <th scope="col">허용</th>
              </tr>
            </thead>
            <tbody>
              {r.days.map((d) => (
                <tr key={d.date} className={d.allowedMinutes !== null && d.usedMinutes > d.allowedMinutes ? "over" : undefined}>
                  <th scope="row">{shortDate(d.date)}</th>
                  <td>{formatMinutes(d.usedMinutes)}</td>
                  <td>{d.allowedMinutes === null ? "규칙 없음" : formatMinutes(d.allowedMinutes)}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <div className="report-columns">
            <section aria-labelledby="programs-title">
              <h3 id="programs-title">많이 쓴 프로그램</h3>
              {r.topPrograms.length === 0 ? (
                <p className="muted">기록된 프로그램이 없습니다.</p>
              ) : (
                <ol className="report-list">
                  {r.topPrograms.map((p) => (
                    <li key={p.name}>
                      <span>{p.name}</span>
                      <span className="muted">{formatMinutes(p.minutes)}</span>
                    </li>
                  ))}
                </ol>
              )}
            </section>
            {(r.groups?.length ?? 0) > 0 && (
              <section aria-labelledby="groups-title">
                <h3 id="groups-title">프로그램 그룹</h3>
                <ul className="report-list">
                  {r.groups!.map((g) => (
                    <li key={g.groupId} className={g.limitMinutes !== null && g.usedMinutes > g.limitMinutes ? "over" : undefined}>
                      <span>{groupWeekText(g, formatMinutes)}</span>
                    </li>
                  ))}
                </ul>
              </section>
            )}
            <section aria-labelledby="tamper-title">
              <h3 id="tamper-title">우회 시도</h3>
              {r.tamperEvents.length === 0 ? (
                <p className="muted">이번 주에는 없었습니다.</p>
              ) : (
                <ul className="report-list">
                  {r.tamperEvents.map((e, i) => {
                    const at = new Date(e.occurredAt);
                    return (
                      <li key={`${e.occurredAt}-${i}`}>
                        <span>{eventTitle({ event_type: e.type, message: e.detail ?? "" })}</span>
                        <span className="muted">
                          {shortDate(dateKey(at))} {clockText(at)}
                        </span>
                      </li>
                    );
                  })}
                </ul>
              )}
            </section>
          </div>
        </article>
      )}
    </div>
  );
}
