// The week as one form: a draft per weekday (null: no rule), presets that pick
// days, copying a day, and what one save would change.
import { formatMinutes, WEEKDAY_NAMES } from "./format";
import { checkDay, draftOf, timeText, type DayDraft, type DayRule, type SavedSchedule } from "./rules";
import { parseClock, parseDuration } from "./timeText";

export type WeekDraft = ReadonlyArray<DayDraft | null>;

/** Monday first, as a family's week is read. */
export const WEEK_ORDER = [1, 2, 3, 4, 5, 6, 0] as const;

export const PRESETS: ReadonlyArray<{ name: string; days: number[] }> = [
  { name: "매일", days: [0, 1, 2, 3, 4, 5, 6] },
  { name: "평일", days: [1, 2, 3, 4, 5] },
  { name: "주말", days: [0, 6] },
];

export function weekOf(saved: SavedSchedule[]): WeekDraft {
  return [0, 1, 2, 3, 4, 5, 6].map((weekday) => draftOf(weekday, saved.find((s) => s.weekday === weekday)));
}

/** A new day's rule: two hours, afternoon and evening. */
export function newDay(weekday: number): DayDraft {
  return { weekday, enabled: true, limit: "2시간", windows: [{ start: "16:00", end: "21:00" }] };
}

/** The week with `days` set to a copy of `rule` (null removes their rules). */
export function setDays(week: WeekDraft, days: readonly number[], rule: DayDraft | null): WeekDraft {
  return week.map((day, weekday) =>
    days.includes(weekday) ? (rule ? { ...rule, weekday, windows: rule.windows.map((w) => ({ ...w })) } : null) : day,
  );
}

function sameDay(a: DayDraft | null, b: DayDraft | null): boolean {
  return JSON.stringify(a && { ...a, weekday: 0 }) === JSON.stringify(b && { ...b, weekday: 0 });
}

/** Whether the chosen days hold different rules (editing makes them the same). */
export function daysDiffer(week: WeekDraft, days: readonly number[]): boolean {
  return days.some((d) => !sameDay(week[d] ?? null, week[days[0]!] ?? null));
}

/** "2시간 · 16:00–21:00", "사용 안 함", or "규칙 없음 (하루 종일 잠김)". */
export function daySummary(day: DayDraft | null): string {
  if (!day) return "규칙 없음 (하루 종일 잠김)";
  if (!day.enabled) return "사용 안 함 (하루 종일 잠김)";
  const limit = parseDuration(day.limit);
  const windows = day.windows
    .map((w) => {
      const start = parseClock(w.start);
      const end = parseClock(w.end);
      return start === null || end === null ? `${w.start}–${w.end}` : `${timeText(start)}–${timeText(end)}`;
    })
    .join(", ");
  return `${limit === null ? day.limit : formatMinutes(limit)} · ${windows || "허용 시간 없음"}`;
}

export type Change = { weekday: number; kind: "set"; rule: DayRule } | { weekday: number; kind: "delete" };

export type Plan = { ok: true; changes: Change[]; summary: string[]; warnings: string[] } | { ok: false; errors: string[] };

/** What one save sends: every changed day checked, in the week's order. */
export function planSave(saved: WeekDraft, week: WeekDraft, grid: 1 | 5): Plan {
  const changes: Change[] = [];
  const summary: string[] = [];
  const warnings: string[] = [];
  const errors: string[] = [];
  for (const weekday of WEEK_ORDER) {
    const before = saved[weekday] ?? null;
    const after = week[weekday] ?? null;
    if (sameDay(before, after)) continue;
    const name = `${WEEKDAY_NAMES[weekday]}요일`;
    if (!after) {
      changes.push({ weekday, kind: "delete" });
      summary.push(`${name}: 규칙 삭제 (하루 종일 잠김)`);
      continue;
    }
    const check = checkDay(after, grid);
    if (!check.ok) {
      errors.push(...check.errors.map((e) => `${name} ${e}`));
      continue;
    }
    changes.push({ weekday, kind: "set", rule: check.rule });
    summary.push(`${name}: ${daySummary(after)}`);
    if (check.rule.enabled && (check.rule.windows.length === 0 || check.rule.dailyLimitMinutes === 0)) {
      warnings.push(`${name}에는 ${check.rule.windows.length === 0 ? "허용 시간이" : "사용 시간이"} 없어 PC가 하루 종일 잠깁니다.`);
    }
  }
  return errors.length ? { ok: false, errors } : { ok: true, changes, summary, warnings };
}
