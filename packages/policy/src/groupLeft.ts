// What is left of a group today, as the child's dashboard and the guardian's
// console both show it: one computation, so the two never disagree.
import { formatDuration } from "./policy";
import { groupLimitSeconds, groupUsedText, type ProgramGroup } from "./programGroups";

export type GroupLeftStatus = "left" | "used" | "unlimited" | "always" | "blocked";

export interface GroupLeft {
  status: GroupLeftStatus;
  /** Seconds left of today's limit; null when the group has none today. */
  secondsLeft: number | null;
  /** "30분 남음", "게임 사용 시간이 끝났습니다", "제한 없음", "항상 허용" or "차단". */
  text: string;
}

/**
 * What is left of a day's limit (in seconds, null for none that day). Whole
 * minutes, rounded down: nobody is promised a minute that is not there. A
 * count that cannot be read uses the limit up.
 */
export function groupLeft(group: Pick<ProgramGroup, "name" | "mode">, limitSeconds: number | null, usedSeconds: number): GroupLeft {
  if (group.mode === "blocked") return { status: "blocked", secondsLeft: null, text: "차단" };
  if (group.mode === "always") return { status: "always", secondsLeft: null, text: "항상 허용" };
  const limit = limitSeconds === null || !Number.isFinite(limitSeconds) ? null : Math.max(0, limitSeconds);
  if (limit === null) return { status: "unlimited", secondsLeft: null, text: "제한 없음" };
  const used = Number.isFinite(usedSeconds) ? Math.max(0, usedSeconds) : Number.POSITIVE_INFINITY;
  const left = Math.max(0, limit - used);
  return left === 0
    ? { status: "used", secondsLeft: 0, text: groupUsedText(group.name) }
    : { status: "left", secondsLeft: left, text: `${formatDuration(Math.floor(left / 60))} 남음` };
}

/** The same for the instant's weekday, from the group's limits. */
export function groupLeftToday(group: ProgramGroup, usedSeconds: number, now: Date, timeZone?: string | null): GroupLeft {
  return groupLeft(group, groupLimitSeconds(group, now, timeZone), usedSeconds);
}
