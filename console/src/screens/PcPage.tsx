import { useRef, useState, type KeyboardEvent } from "react";
import { ArrowLeft, ChevronRight, Monitor } from "lucide-react";
import type { ConsoleApi } from "../api";
import { StateLine } from "../components/StateLine";
import { TimeRequestCard } from "../components/TimeRequestCard";
import { ZoneProposal } from "../components/ZoneProposal";
import { DoneLine } from "../components/Notice";
import { answerConfirmation } from "../components/RequestHistory";
import { PageErrors } from "../pageErrors";
import { loadPcViews } from "../pcViews";
import type { Route, Tab } from "../route";
import { pcLine } from "../summary";
import { useResource } from "../useResource";
import { confirmLeaving, useUnsavedGuard } from "../unsaved";
import { ChecklistTab } from "./ChecklistTab";
import { EventsTab } from "./EventsTab";
import { ProgramsTab } from "./ProgramsTab";
import { ReportTab } from "./ReportTab";
import { RulesTab } from "./RulesTab";
import { SettingsTab } from "./SettingsTab";
import { TodayTab } from "./TodayTab";
import { UsageTab } from "./UsageTab";

const TAB_NAMES: Record<Tab, string> = {
  rules: "주간 규칙",
  programs: "프로그램",
  today: "오늘",
  checklist: "체크리스트",
  usage: "사용 기록",
  report: "주간 보고서",
  events: "이벤트",
  settings: "설정",
};
const TABS = Object.keys(TAB_NAMES) as Tab[];

interface PcPageProps {
  api: ConsoleApi;
  route: Extract<Route, { page: "pc" }>;
  go: (route: Route) => void;
  onSignedOut: (message: string) => void;
}

export function PcPage(props: PcPageProps) {
  return (
    <section className="page">
      <PageErrors>
        <PcDetail {...props} />
      </PageErrors>
    </section>
  );
}

function PcDetail({ api, route, go, onSignedOut }: PcPageProps) {
  const { pcId, tab } = route;
  const views = useResource("pc", () => loadPcViews(api), onSignedOut);
  const view = views.data?.find((v) => v.pc.id === pcId) ?? null;
  const [dirty, setDirty] = useState(false);
  const [answered, setAnswered] = useState("");
  useUnsavedGuard(dirty);
  const tabRefs = useRef(new Map<Tab, HTMLButtonElement>());

  function open(next: Route) {
    if (!confirmLeaving()) return;
    setDirty(false);
    go(next);
  }

  // Arrow keys, Home and End move between tabs (the WAI-ARIA tabs pattern).
  function onTabKey(event: KeyboardEvent<HTMLButtonElement>) {
    const at = TABS.indexOf(tab);
    const moves: Record<string, number> = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: TABS.length - 1 };
    if (!(event.key in moves)) return;
    event.preventDefault();
    const next = TABS[(moves[event.key]! + TABS.length) % TABS.length]!;
    if (!confirmLeaving()) return;
    setDirty(false);
    go({ page: "pc", pcId, tab: next });
    tabRefs.current.get(next)?.focus();
  }

  const line = view ? pcLine(view.pc, view.now) : null;
  const props = { api, pcId, onSignedOut, onChanged: () => void views.reload() };

  return (
    <>
      <button type="button" className="ghost-button back" onClick={() => open({ page: "pcs" })}>
        <ArrowLeft size={16} aria-hidden="true" />내 PC 목록
      </button>
      {views.data && !view && <p className="muted">이 PC를 찾을 수 없습니다.</p>}
      {view && line && (
        <>
          <div className="page-head pc-head">
            <h1>
              <Monitor size={22} aria-hidden="true" /> {view.pc.name}
            </h1>
            <span className={line.online ? "status online" : "status offline"}>{line.online ? "온라인" : "오프라인"}</span>
            <StateLine view={view} />
            <span className="muted">오늘 {line.usage}</span>
          </div>
          {view.pc.pending_request && (
            <TimeRequestCard api={api} request={view.pc.pending_request} onAnswered={(answer) => {
                setAnswered(answerConfirmation(answer));
                props.onChanged();
              }} onSignedOut={onSignedOut} />
          )}
          <ZoneProposal
            key={view.pc.id}
            api={api}
            pc={view.pc}
            now={view.now}
            onSignedOut={onSignedOut}
            onDecided={(_pc, text) => {
              setAnswered(text);
              props.onChanged();
            }}
          />
          <DoneLine text={answered} />
          <div className="tabs-wrap">
            <div className="tabs" role="tablist" aria-label="PC 관리">
              {TABS.map((t) => (
                <button
                  key={t}
                  ref={(el) => {
                    if (el) tabRefs.current.set(t, el);
                  }}
                  id={`tab-${t}`}
                  type="button"
                  role="tab"
                  aria-selected={t === tab}
                  aria-controls={`panel-${t}`}
                  tabIndex={t === tab ? 0 : -1}
                  className={t === tab ? "tab active" : "tab"}
                  onKeyDown={onTabKey}
                  onClick={() => open({ page: "pc", pcId, tab: t })}
                >
                  {TAB_NAMES[t]}
                </button>
              ))}
            </div>
            <span className="tabs-hint" aria-hidden="true">
              <ChevronRight size={16} />
            </span>
          </div>
          <div role="tabpanel" id={`panel-${tab}`} aria-labelledby={`tab-${tab}`} tabIndex={0}>
            {tab === "rules" && <RulesTab {...props} view={view} onDirty={setDirty} />}
            {tab === "programs" && <ProgramsTab {...props} view={view} onDirty={setDirty} />}
            {tab === "today" && <TodayTab {...props} view={view} />}
            {tab === "checklist" && <ChecklistTab {...props} view={view} />}
            {tab === "usage" && <UsageTab {...props} view={view} />}
            {tab === "report" && <ReportTab {...props} view={view} />}
            {tab === "events" && <EventsTab {...props} view={view} />}
            {tab === "settings" && <SettingsTab {...props} view={view} onDeleted={() => go({ page: "pcs" })} />}
          </div>
        </>
      )}
    </>
  );
}
