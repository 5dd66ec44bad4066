// The weekly report: its shape as the service answers it, the week a date
// belongs to (Monday first) and the comparisons the page shows.
import { addDays, formatMinutes, weekdayOf } from "./format";

export interface WeeklyReport {
  pcId: string;
  pcName: string;
  weekStart: string;
  days: Array<{ date: string; usedMinutes: number; allowedMinutes: number | null }>;
  totalMinutes: number;
  previousTotalMinutes: number;
  topPrograms: Array<{ name: string; minutes: number }>;
  timeRequests: { asked: number; granted: number; grantedMinutes: number };
  checklist: { done: number; total: number };
  tamperEvents: Array<{ type: string; occurredAt: string; detail: string | null }>;
  /** The program groups' week; absent from a service without groups. */
  groups?: WeeklyGroup[];
}

export interface WeeklyGroup {
  groupId: string;
  name: string;
  mode: "limit" | "always" | "blocked";
  usedMinutes: number;
  /** The week's daily limits added up; null for a group without any that week. */
  limitMinutes: number | null;
  days: Array<{ date: string; usedMinutes: number; limitMinutes: number | null }>;
}

/** The Monday of the week the date key falls in. */
export function mondayOf(key: string): string {
  return addDays(key, -((weekdayOf(key) + 6) % 7));
}

/** "12월 7일 – 12월 13일" for the week starting on the Monday. */
export function weekLabel(monday: string): string {
  const md = (key: string) => {
    const [, m, d] = key.split("-").map(Number) as [number, number, number];
    return `${m}월 ${d}일`;
  };
  return `${md(monday)} – ${md(addDays(monday, 6))}`;
}

/** The week's total against the week before, in words. */
export function totalComparison(total: number, previous: number): string {
  const diff = total - previous;
  if (diff === 0) return "지난주와 같습니다";
  return `지난주보다 ${formatMinutes(Math.abs(diff))} ${diff > 0 ? "많습니다" : "적습니다"}`;
}

/** Minutes allowed over the days that had an allowance; null when none had. */
export function allowedTotal(days: WeeklyReport["days"]): number | null {
  const allowed = days.map((d) => d.allowedMinutes).filter((m): m is number => m !== null);
  return allowed.length ? allowed.reduce((a, b) => a + b, 0) : null;
}

export function percent(done: number, total: number): number {
  return total > 0 ? Math.round((done / total) * 100) : 0;
}
