// What is true for a PC now and until when, worked out from the same rules and
// the same decision the PC enforces, for the guardian to read at a glance.
import { decidePolicy, forcedLockHolds, parseTimeOfDay, wallParts, type PolicyInput, type PolicyReason } from "./policy";

export interface OutlookInput extends Omit<PolicyInput, "forcedLock"> {
  forcedLock: boolean;
  /** When a timed guardian lock ends (ISO 8601); null or absent: until switched off. */
  forcedLockUntil?: string | null;
}

export interface Outlook {
  allowed: boolean;
  reason: PolicyReason;
  /** Minutes since the zone's midnight when the state changes (may be 1440); null: not today. */
  untilMinute: number | null;
  /** Whole minutes from now to that change; null when there is none today. */
  minutesLeft: number | null;
  /** The end of a timed guardian lock, when it has one. */
  lockEnd: Date | null;
}

interface Span {
  start: number;
  end: number;
}

/** Today's windows in the zone as sorted spans, touching ones joined (12:00-13:00 + 13:00-14:00). */
function todaysSpans(input: OutlookInput): Span[] {
  const weekday = wallParts(input.now, input.timeZone).weekday;
  const schedule = input.schedules.find((s) => s.weekday === weekday);
  if (!schedule || schedule.enabled !== true) return [];
  const spans = input.scheduleWindows
    .filter((w) => w.schedule_id === schedule.id)
    .map((w) => ({ start: parseTimeOfDay(w.start_time), end: parseTimeOfDay(w.end_time) }))
    .filter((s): s is Span => s.start !== null && s.end !== null && s.start < s.end)
    .sort((a, b) => a.start - b.start);
  const joined: Span[] = [];
  for (const span of spans) {
    const last = joined[joined.length - 1];
    if (last && span.start <= last.end) last.end = Math.max(last.end, span.end);
    else joined.push({ ...span });
  }
  return joined;
}

function minuteOfDay(now: Date, timeZone?: string | null): number {
  const wall = wallParts(now, timeZone);
  return wall.hours * 60 + wall.minutes;
}

export function policyOutlook(input: OutlookInput): Outlook {
  const lockOn = forcedLockHolds({ forced_lock: input.forcedLock, forced_lock_until: input.forcedLockUntil ?? null }, input.now);
  const decision = decidePolicy({ ...input, forcedLock: lockOn });
  const now = minuteOfDay(input.now, input.timeZone);
  const none = { untilMinute: null, minutesLeft: null, lockEnd: null };
  if (decision.reason === "FORCED_LOCK") {
    const end = input.forcedLockUntil ? new Date(input.forcedLockUntil) : null;
    const lockEnd = end && !Number.isNaN(end.getTime()) ? end : null;
    return { allowed: false, reason: decision.reason, ...none, lockEnd };
  }
  if (decision.reason === "ALLOWED") {
    const span = todaysSpans(input).find((s) => s.start <= now && now < s.end);
    const until = Math.min(span ? span.end : now, now + decision.remainingMinutes);
    return { allowed: true, reason: decision.reason, untilMinute: until, minutesLeft: until - now, lockEnd: null };
  }
  if (decision.reason === "OUTSIDE_ALLOWED_WINDOW") {
    const next = todaysSpans(input).find((s) => s.start > now);
    if (next) return { allowed: false, reason: decision.reason, untilMinute: next.start, minutesLeft: next.start - now, lockEnd: null };
  }
  return { allowed: false, reason: decision.reason, ...none };
}

/** "오후 9:00", "오전 12:00" for minutes since midnight; 1440 reads as "자정". */
export function wallClockText(minute: number): string {
  if (minute >= 1440) return "자정";
  const hours = Math.floor(minute / 60);
  const period = hours < 12 ? "오전" : "오후";
  const hour12 = hours % 12 === 0 ? 12 : hours % 12;
  return `${period} ${hour12}:${String(minute % 60).padStart(2, "0")}`;
}

function minutesText(total: number): string {
  const h = Math.floor(total / 60);
  const m = total % 60;
  if (h === 0) return `${m}분`;
  return m === 0 ? `${h}시간` : `${h}시간 ${m}분`;
}

/** The guardian's one-line state: "사용 가능 · 오후 9:00까지 (45분 남음)", "잠금 · 보호자 잠금", ... */
export function outlookLine(outlook: Outlook, timeZone?: string | null): string {
  switch (outlook.reason) {
    case "ALLOWED":
      return `사용 가능 · ${wallClockText(outlook.untilMinute ?? 0)}까지 (${minutesText(outlook.minutesLeft ?? 0)} 남음)`;
    case "FORCED_LOCK": {
      if (!outlook.lockEnd) return "잠금 · 보호자 잠금";
      const end = wallParts(outlook.lockEnd, timeZone);
      return `잠금 · 보호자 잠금 (${wallClockText(end.hours * 60 + end.minutes)}까지)`;
    }
    case "OUTSIDE_ALLOWED_WINDOW":
      return outlook.untilMinute === null
        ? "잠금 · 허용 시간이 아님 (오늘 남은 허용 시간 없음)"
        : `잠금 · 허용 시간이 아님 (${wallClockText(outlook.untilMinute)}부터)`;
    case "DAILY_LIMIT_EXCEEDED":
      return "잠금 · 오늘 사용 시간을 모두 씀";
    case "NO_POLICY":
      return "잠금 · 오늘 규칙 없음";
    case "STORED_POLICY_UNUSABLE":
      return "잠금 · PC의 저장된 정책을 읽을 수 없음";
    case "CLIENT_FAULT":
      return "잠금 · PC 프로그램 오류";
    case "SITE_NOT_ALLOWED":
      return "잠금 · 허용되지 않은 사이트";
  }
}

/**
 * Why extra minutes for `date` (YYYY-MM-DD in the zone) would unlock nothing,
 * or "" when they can be used. `input.now` decides whether the date is today.
 */
export function grantWarning(input: OutlookInput, date: string, weekday: number, today: string): string {
  const lockOn = forcedLockHolds({ forced_lock: input.forcedLock, forced_lock_until: input.forcedLockUntil ?? null }, input.now);
  if (date === today && lockOn) return "보호자 잠금이 켜져 있어 추가 시간을 줘도 PC는 잠긴 채로 있습니다.";
  const schedule = input.schedules.find((s) => s.weekday === weekday);
  if (!schedule || schedule.enabled !== true) return "이 날은 규칙이 없어 추가 시간을 줘도 PC는 하루 종일 잠겨 있습니다.";
  const windows = input.scheduleWindows.filter((w) => w.schedule_id === schedule.id);
  if (windows.length === 0) return "이 날은 허용 시간이 없어 추가 시간을 줘도 PC는 하루 종일 잠겨 있습니다.";
  if (date === today) {
    const now = minuteOfDay(input.now, input.timeZone);
    if (!todaysSpans(input).some((s) => s.end > now)) {
      return "오늘 남은 허용 시간이 없어 추가 시간을 줘도 PC는 잠긴 채로 있습니다.";
    }
  }
  return "";
}
