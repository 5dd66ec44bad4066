import { ArrowLeft, Lock, Monitor } from "lucide-react";
import type { ConsoleApi } from "../api";
import { ErrorBox } from "../components/Notice";
import { TimeRequestCard } from "../components/TimeRequestCard";
import type { Route, Tab } from "../route";
import { pcLine } from "../summary";
import { useResource } from "../useResource";
import { ChecklistTab } from "./ChecklistTab";
import { EventsTab } from "./EventsTab";
import { RulesTab } from "./RulesTab";
import { SettingsTab } from "./SettingsTab";
import { TodayTab } from "./TodayTab";
import { UsageTab } from "./UsageTab";

const TAB_NAMES: Record<Tab, string> = {
  rules: "주간 규칙",
  today: "오늘",
  checklist: "체크리스트",
  usage: "사용 기록",
  events: "이벤트",
  settings: "설정",
};

export function PcPage({
  api,
  route,
  go,
  onSignedOut,
}: {
  api: ConsoleApi;
  route: Extract<Route, { page: "pc" }>;
  go: (route: Route) => void;
  onSignedOut: (message: string) => void;
}) {
  const { pcId, tab } = route;
  const overview = useResource("pc", () => api.overview(), onSignedOut, 15_000);
  const pc = overview.data?.find((p) => p.id === pcId) ?? null;
  const line = pc ? pcLine(pc, new Date()) : null;
  const props = { api, pcId, onSignedOut, onChanged: () => void overview.reload() };

  return (
    <section className="page">
      <button type="button" className="ghost-button back" onClick={() => go({ page: "pcs" })}>
        <ArrowLeft size={16} aria-hidden="true" />내 PC 목록
      </button>
      <ErrorBox text={overview.error} />
      {overview.data && !pc && <p className="muted">이 PC를 찾을 수 없습니다.</p>}
      {pc && line && (
        <>
          <div className="page-head">
            <h1>
              <Monitor size={22} aria-hidden="true" /> {pc.name}
            </h1>
            <span className={line.online ? "status online" : "status offline"}>{line.online ? "온라인" : "오프라인"}</span>
            {line.locked && (
              <span className="lock-state locked">
                <Lock size={14} aria-hidden="true" />
                잠금 중
              </span>
            )}
            <span className="muted">오늘 {line.usage}</span>
          </div>
          {pc.pending_request && (
            <TimeRequestCard api={api} request={pc.pending_request} onAnswered={props.onChanged} onSignedOut={onSignedOut} />
          )}
          <nav className="tabs" role="tablist">
            {(Object.keys(TAB_NAMES) as Tab[]).map((t) => (
              <button
                key={t}
                type="button"
                role="tab"
                aria-selected={t === tab}
                className={t === tab ? "tab active" : "tab"}
                onClick={() => go({ page: "pc", pcId, tab: t })}
              >
                {TAB_NAMES[t]}
              </button>
            ))}
          </nav>
          <div role="tabpanel" aria-label={TAB_NAMES[tab]}>
            {tab === "rules" && <RulesTab {...props} />}
            {tab === "today" && <TodayTab {...props} pc={pc} />}
            {tab === "checklist" && <ChecklistTab {...props} />}
            {tab === "usage" && <UsageTab {...props} />}
            {tab === "events" && <EventsTab {...props} />}
            {tab === "settings" && <SettingsTab {...props} pc={pc} onDeleted={() => go({ page: "pcs" })} />}
          </div>
        </>
      )}
    </section>
  );
}
