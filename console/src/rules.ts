// The weekly rule form: what the guardian types, checked before it is saved.
import { parseClock, parseDuration } from "./timeText";

export interface WindowDraft {
  start: string;
  end: string;
}

export interface DayDraft {
  weekday: number;
  enabled: boolean;
  limit: string;
  windows: WindowDraft[];
}

export interface SavedWindow {
  start_time: string;
  end_time: string;
}

export interface SavedSchedule {
  weekday: number;
  enabled: boolean;
  daily_limit_minutes: number;
  windows: SavedWindow[];
}

export interface DayRule {
  weekday: number;
  enabled: boolean;
  dailyLimitMinutes: number;
  windows: SavedWindow[];
}

export type Check = { ok: true; rule: DayRule } | { ok: false; errors: string[] };

const TIME = /^(\d{1,2}):(\d{2})$/;

/** Minutes since midnight for "HH:MM" (00:00 to 24:00), or null. */
export function parseTime(text: string): number | null {
  const match = TIME.exec(text.trim());
  if (!match) return null;
  const h = Number(match[1]);
  const m = Number(match[2]);
  if (m > 59 || h > 24 || (h === 24 && m !== 0)) return null;
  return h * 60 + m;
}

export function timeText(minutes: number): string {
  return `${String(Math.floor(minutes / 60)).padStart(2, "0")}:${String(minutes % 60).padStart(2, "0")}`;
}

/**
 * Checks one weekday's draft. `grid` is 5 for times on the five-minute grid,
 * 1 for any minute. Windows may touch (12:00 ends one, starts the next) but
 * not overlap. Every problem is listed, in the order of the form.
 */
export function checkDay(draft: DayDraft, grid: 1 | 5): Check {
  const errors: string[] = [];
  const limit = parseDuration(draft.limit) ?? NaN;
  if (!Number.isInteger(limit) || limit < 0 || limit > 1440) {
    errors.push("하루 사용 시간은 0분에서 24시간 사이로 입력해 주세요. (예: 90, 1시간 30분)");
  }
  const spans: Array<{ start: number; end: number; n: number }> = [];
  draft.windows.forEach((w, i) => {
    const n = i + 1;
    const start = parseClock(w.start);
    const end = parseClock(w.end);
    if (start === null || end === null) {
      errors.push(`${n}번째 허용 시간: 시각은 21:30 또는 오후 9시 30분처럼 00:00부터 24:00 사이로 입력해 주세요.`);
      return;
    }
    if (grid === 5 && (start % 5 !== 0 || end % 5 !== 0)) {
      errors.push(`${n}번째 허용 시간: 시각은 5분 단위로 입력해 주세요.`);
      return;
    }
    if (start >= end) {
      errors.push(`${n}번째 허용 시간: 시작 시각이 끝 시각보다 빨라야 합니다.`);
      return;
    }
    spans.push({ start, end, n });
  });
  const sorted = [...spans].sort((a, b) => a.start - b.start);
  for (let i = 1; i < sorted.length; i++) {
    const before = sorted[i - 1]!;
    const after = sorted[i]!;
    if (after.start < before.end) {
      const [a, b] = [before.n, after.n].sort((x, y) => x - y);
      errors.push(`${a}번째와 ${b}번째 허용 시간이 겹칩니다.`);
    }
  }
  if (errors.length) return { ok: false, errors };
  return {
    ok: true,
    rule: {
      weekday: draft.weekday,
      enabled: draft.enabled,
      dailyLimitMinutes: limit,
      windows: sorted.map((s) => ({ start_time: timeText(s.start), end_time: timeText(s.end) })),
    },
  };
}

/** The form's starting point for a weekday: the saved rule, or null for a day without one. */
export function draftOf(weekday: number, saved: SavedSchedule | undefined): DayDraft | null {
  if (!saved) return null;
  return {
    weekday,
    enabled: saved.enabled,
    limit: String(saved.daily_limit_minutes),
    windows: saved.windows.map((w) => ({ start: hhmm(w.start_time), end: hhmm(w.end_time) })),
  };
}

/** "15:00:00" as "15:00"; the service's end of day "00:00:00" after a start stays as given. */
function hhmm(time: string): string {
  return time.slice(0, 5);
}
