// One PC's line in the list, worked out from the overview row.
import type { PcSummary } from "./api";
import { formatMinutes, isOnline, sinceText } from "./format";

export interface PcLine {
  online: boolean;
  contact: string;
  /** "45분 / 2시간", or "45분 / 규칙 없음". */
  usage: string;
  /** Share of today's allowance used, 0 to 100. */
  percent: number;
}

export function todaysAllowance(pc: Pick<PcSummary, "schedule_enabled" | "daily_limit_minutes" | "bonus_minutes">): number | null {
  if (pc.daily_limit_minutes === null || pc.schedule_enabled === null) return null;
  return (pc.schedule_enabled ? pc.daily_limit_minutes : 0) + pc.bonus_minutes;
}

export function pcLine(pc: PcSummary, now: Date): PcLine {
  const allowance = todaysAllowance(pc);
  return {
    online: isOnline(pc.last_seen_at, now),
    contact: sinceText(pc.last_seen_at, now),
    usage: `${formatMinutes(pc.used_minutes)} / ${allowance === null ? "규칙 없음" : formatMinutes(allowance)}`,
    percent: allowance ? Math.min(100, Math.round((pc.used_minutes / allowance) * 100)) : pc.used_minutes > 0 ? 100 : 0,
  };
}
