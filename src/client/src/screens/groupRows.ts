// The groups of programs and sites as the child's dashboard lists them: what
// is left of each today, or why it cannot be used.
import { dateKey, groupBlockedText, groupLeftToday } from "../policy";
import type { ScreenView } from "./view";

export interface GroupRow {
  id: string;
  name: string;
  /** "30분 남음", "게임 사용 시간이 끝났습니다", "항상 허용", ... */
  text: string;
  done: boolean;
}

type RowInput = Pick<ScreenView, "state" | "groupUsage" | "clock" | "timeZone">;

function usedSeconds(view: RowInput, id: string, day: string): number {
  const service = view.state.programUsage.find((u) => u.group_id === id && u.usage_date === day)?.used_seconds ?? 0;
  const local = view.groupUsage.day === day ? (view.groupUsage.used[id] ?? 0) : 0;
  return Math.max(service, local);
}

export function groupRows(view: RowInput): GroupRow[] {
  const day = dateKey(view.clock, view.timeZone);
  return view.state.programGroups.map((group) => {
    const left = groupLeftToday(group, usedSeconds(view, group.id, day), view.clock, view.timeZone);
    // The child reads why a blocked group cannot be used, not the guardian's short word.
    const text = left.status === "blocked" ? groupBlockedText(group.name) : left.text;
    return { id: group.id, name: group.name, text, done: left.status === "used" || left.status === "blocked" };
  });
}
