// The groups of programs and sites as the child's dashboard lists them: what
// is left of each today, or why it cannot be used.
import { dateKey, formatDuration, groupBlockedText, groupLimitSeconds, groupUsedText } from "../policy";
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
    const row = { id: group.id, name: group.name };
    if (group.mode === "blocked") return { ...row, text: groupBlockedText(group.name), done: true };
    if (group.mode === "always") return { ...row, text: "항상 허용", done: false };
    const limit = groupLimitSeconds(group, view.clock, view.timeZone);
    if (limit === null) return { ...row, text: "오늘은 제한 없음", done: false };
    const left = Math.max(0, limit - usedSeconds(view, group.id, day));
    // Whole minutes, rounded down: the child is never promised a minute that is not there.
    return left === 0
      ? { ...row, text: groupUsedText(group.name), done: true }
      : { ...row, text: `${formatDuration(Math.floor(left / 60))} 남음`, done: false };
  });
}
