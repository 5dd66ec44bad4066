// Shaping the service's rows for the usage page: the chart's days and the
// summary of today's activity samples.
import { addDays, dateKey, weekdayOf } from "./format";
import type { SavedSchedule } from "./rules";

export interface UsageRow {
  usage_date: string;
  used_minutes: number;
}

export interface BonusRow {
  bonus_date: string;
  bonus_minutes: number;
}

export interface ChartDay {
  date: string;
  used: number;
  /** The day's allowance: its weekday's limit plus that day's bonus; null when the day has no rule. */
  goal: number | null;
  over: boolean;
}

/**
 * `count` days ending with `today`, oldest first: every day present even
 * without usage, each against the limit of its weekday's rule (a rule that is
 * switched off allows nothing) plus the bonus minutes given for that day.
 */
export function chartDays(
  today: string,
  count: number,
  usage: readonly UsageRow[],
  schedules: readonly SavedSchedule[],
  bonuses: readonly BonusRow[],
): ChartDay[] {
  const used = new Map<string, number>();
  for (const row of usage) used.set(row.usage_date, (used.get(row.usage_date) ?? 0) + row.used_minutes);
  const bonus = new Map<string, number>();
  for (const row of bonuses) bonus.set(row.bonus_date, (bonus.get(row.bonus_date) ?? 0) + row.bonus_minutes);
  const days: ChartDay[] = [];
  for (let i = count - 1; i >= 0; i--) {
    const date = addDays(today, -i);
    const rule = schedules.find((s) => s.weekday === weekdayOf(date));
    const goal = rule ? (rule.enabled ? rule.daily_limit_minutes : 0) + (bonus.get(date) ?? 0) : null;
    const minutes = used.get(date) ?? 0;
    days.push({ date, used: minutes, goal, over: goal !== null && minutes > goal });
  }
  return days;
}

export interface ActivityRow {
  logged_at: string;
  logged_minute: string;
  process_name: string;
  window_title: string;
  url: string | null;
  domain: string | null;
}

export interface ProgramTotal {
  name: string;
  samples: number;
  /** Each sample stands for the five minutes of its slot. */
  minutes: number;
}

export const SAMPLE_MINUTES = 5;

/** Rows whose sample fell on the given local day, oldest first. */
export function samplesOfDay(rows: readonly ActivityRow[], day: string): ActivityRow[] {
  return rows
    .filter((r) => dateKey(new Date(r.logged_minute)) === day)
    .sort((a, b) => a.logged_minute.localeCompare(b.logged_minute));
}

/**
 * Programs by sampled time, most first (ties by name). A site seen in a
 * browser counts under its domain, so "chrome.exe" does not swallow them all;
 * one slot sampled twice (after a restart) counts once.
 */
export function programTotals(samples: readonly ActivityRow[]): ProgramTotal[] {
  const seen = new Set<string>();
  const counts = new Map<string, number>();
  for (const s of samples) {
    if (seen.has(s.logged_minute)) continue;
    seen.add(s.logged_minute);
    const name = s.domain ? s.domain : s.process_name || "unknown";
    counts.set(name, (counts.get(name) ?? 0) + 1);
  }
  return [...counts.entries()]
    .map(([name, n]) => ({ name, samples: n, minutes: n * SAMPLE_MINUTES }))
    .sort((a, b) => b.samples - a.samples || a.name.localeCompare(b.name));
}
