import type { ReactNode } from "react";
import { WarningBanner } from "../components/Banners";
import { ChecklistCard } from "../components/ChecklistCard";
import { GroupCard } from "../components/GroupCard";
import { UsageCard } from "../components/UsageCard";
import type { ChecklistItem, ChecklistLog } from "../policy";
import type { GroupRow } from "./groupRows";

export interface DashboardProps {
  errorText: string;
  used: number;
  goal: number;
  remaining: number;
  items: readonly ChecklistItem[];
  logs: readonly ChecklistLog[];
  onPause: () => void;
  onToggle: (item: ChecklistItem, completed: boolean) => void;
  /** The time request's status and button, when there is something to show. */
  timeRequest?: ReactNode;
  /** The groups of programs and sites with what is left of each. */
  groups?: readonly GroupRow[];
}

export function DashboardScreen({ errorText, used, goal, remaining, items, logs, onPause, onToggle, timeRequest, groups = [] }: DashboardProps) {
  return (
    <main className="dashboard">
      <WarningBanner text={errorText} />
      {timeRequest && <div className="time-request-row">{timeRequest}</div>}
      <UsageCard used={used} goal={goal} remaining={remaining} onPause={onPause} />
      <GroupCard rows={groups} />
      <ChecklistCard items={items} logs={logs} onToggle={onToggle} />
    </main>
  );
}
