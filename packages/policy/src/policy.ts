// The guardian's rules as the service sends them, and the pure operations that
// turn them plus an instant into "may the PC be used now". Nothing here reads
// the clock: callers pass the instant. Calendar arithmetic is in the PC's time
// zone as the guardian recorded it (an IANA name), or in the system's local
// zone when there is none: the child can change the system's zone, not the
// guardian's.

/** Members the service sends beyond the known ones travel along untouched. */
type Open = { [member: string]: unknown };

export interface Schedule extends Open {
  id: string;
  weekday: number;
  enabled: boolean;
  daily_limit_minutes: number;
}

export interface ScheduleWindow extends Open {
  schedule_id: string;
  start_time: string;
  end_time: string;
}

export interface BonusTime extends Open {
  bonus_date: string;
  bonus_minutes: number;
}

export interface UsageDaily extends Open {
  pc_id: string;
  usage_date: string;
  used_minutes: number;
}

export interface PcControl extends Open {
  forced_lock?: boolean;
  /** When a timed guardian lock ends (ISO 8601); null or absent: until switched off. */
  forced_lock_until?: string | null;
  /** The guardian's IANA zone for this PC; null or absent: the system's own. */
  time_zone?: string | null;
}

export interface ChecklistItem extends Open {
  id: string;
  title: string;
  description?: string;
}

export interface ChecklistLog extends Open {
  id: string;
  checklist_item_id: string;
  pc_id: string;
  target_date: string;
  completed: boolean;
  completed_at: string | null;
}

export interface PolicyInput {
  now: Date;
  /** The zone calendar days and windows are taken in; null or absent: the system's local zone. */
  timeZone?: string | null;
  schedules: Schedule[];
  scheduleWindows: ScheduleWindow[];
  bonusTimes: BonusTime[];
  usageDaily?: UsageDaily | null;
  forcedLock: boolean;
}

export type PolicyReason =
  | "ALLOWED"
  | "FORCED_LOCK"
  | "NO_POLICY"
  | "DAILY_LIMIT_EXCEEDED"
  | "OUTSIDE_ALLOWED_WINDOW"
  /** The controller's own, never `decidePolicy`'s: the stored policy could not be used at all. */
  | "STORED_POLICY_UNUSABLE"
  /** The controller's own: something failed in the page, which then stays locked. */
  | "CLIENT_FAULT"
  /** The controller's own: a site of a blocked or used-up group is in the foreground. */
  | "SITE_NOT_ALLOWED";

export interface PolicyDecision {
  allowed: boolean;
  reason: PolicyReason;
  remainingMinutes: number;
}

/** The parts of the client state that the day's goal is computed from. */
export interface GoalInput {
  schedules: Schedule[];
  bonusTimes: BonusTime[];
  usageDaily?: UsageDaily | null;
}

const WEEKDAY_LETTERS = ["일", "월", "화", "수", "목", "금", "토"] as const;

// Records are not validated on arrival, so a member of another type must not
// turn a sum into NaN or a string concatenation.
function minutesOf(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

function pad(value: number, width = 2): string {
  return String(value).padStart(width, "0");
}

function firstScheduleOf(schedules: Schedule[], weekday: number, enabledOnly: boolean): Schedule | undefined {
  return schedules.find((s) => s.weekday === weekday && (!enabledOnly || s.enabled === true));
}

function bonusFor(bonusTimes: BonusTime[], key: string): number {
  return bonusTimes
    .filter((b) => b.bonus_date === key)
    .reduce((sum, b) => sum + minutesOf(b.bonus_minutes), 0);
}

/** The calendar fields of an instant in a zone. */
export interface WallParts {
  year: number;
  /** 1 to 12 */
  month: number;
  day: number;
  /** 0 = Sunday */
  weekday: number;
  hours: number;
  minutes: number;
  seconds: number;
}

const WEEKDAY_NAMES = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const zoneFormats = new Map<string, Intl.DateTimeFormat | null>();

function zoneFormat(timeZone: string): Intl.DateTimeFormat | null {
  let format = zoneFormats.get(timeZone);
  if (format === undefined) {
    try {
      format = new Intl.DateTimeFormat("en-US", {
        timeZone,
        hourCycle: "h23",
        year: "numeric",
        month: "numeric",
        day: "numeric",
        weekday: "short",
        hour: "numeric",
        minute: "numeric",
        second: "numeric",
      });
    } catch {
      format = null;
    }
    zoneFormats.set(timeZone, format);
  }
  return format;
}

/** Whether the engine knows the zone name (an unknown one falls back to local time). */
export function isKnownTimeZone(timeZone: unknown): timeZone is string {
  return typeof timeZone === "string" && timeZone !== "" && zoneFormat(timeZone) !== null;
}

export function wallParts(now: Date, timeZone?: string | null): WallParts {
  const format = timeZone ? zoneFormat(timeZone) : null;
  if (!format) {
    return {
      year: now.getFullYear(),
      month: now.getMonth() + 1,
      day: now.getDate(),
      weekday: now.getDay(),
      hours: now.getHours(),
      minutes: now.getMinutes(),
      seconds: now.getSeconds(),
    };
  }
  const parts: Record<string, string> = {};
  for (const part of format.formatToParts(now)) parts[part.type] = part.value;
  return {
    year: Number(parts.year),
    month: Number(parts.month),
    day: Number(parts.day),
    weekday: WEEKDAY_NAMES.indexOf(parts.weekday ?? ""),
    hours: Number(parts.hour) % 24,
    minutes: Number(parts.minute),
    seconds: Number(parts.second),
  };
}

export function dateKey(now: Date, timeZone?: string | null): string {
  const p = wallParts(now, timeZone);
  return `${pad(p.year, 4)}-${pad(p.month)}-${pad(p.day)}`;
}

export function computeRemainingMinutes(input: PolicyInput, schedule?: Schedule): number {
  const rule = schedule ?? firstScheduleOf(input.schedules, wallParts(input.now, input.timeZone).weekday, false);
  if (!rule || rule.enabled !== true) return 0;
  const total = minutesOf(rule.daily_limit_minutes) + bonusFor(input.bonusTimes, dateKey(input.now, input.timeZone));
  return Math.max(0, total - minutesOf(input.usageDaily?.used_minutes));
}

// A decimal number with optional sign and fraction; empty (after trimming)
// reads as 0. Hex, exponents and the like are not times of day.
const DECIMAL = /^[+-]?(\d+(\.\d*)?|\.\d+)$/;

function readTimePart(part: string): number | null {
  const text = part.trim();
  if (text === "") return 0;
  if (!DECIMAL.test(text)) return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

/** Minutes since midnight, or null when the text is not a time of day. */
export function parseTimeOfDay(text: unknown): number | null {
  if (typeof text !== "string") return null;
  const parts = text.slice(0, 5).split(":");
  if (parts.length < 2) return null;
  const hours = readTimePart(parts[0] ?? "");
  const minutes = readTimePart(parts[1] ?? "");
  if (hours === null || minutes === null) return null;
  return hours * 60 + minutes;
}

function windowContains(window: ScheduleWindow, minute: number): boolean {
  const start = parseTimeOfDay(window.start_time);
  const end = parseTimeOfDay(window.end_time);
  if (start === null || end === null) return false;
  return start <= minute && minute < end;
}

/**
 * Whether the guardian's lock holds at the instant: switched on, and either
 * without an end or with an end still ahead. An end that cannot be read keeps
 * the lock on: a damaged record must not unlock the PC.
 */
export function forcedLockHolds(control: Pick<PcControl, "forced_lock" | "forced_lock_until"> | null | undefined, now: Date): boolean {
  if (control?.forced_lock !== true) return false;
  const until = control.forced_lock_until;
  if (until === null || until === undefined) return true;
  const end = typeof until === "string" ? Date.parse(until) : NaN;
  return Number.isNaN(end) || now.getTime() < end;
}

export function decidePolicy(input: PolicyInput): PolicyDecision {
  return decideWith(input, true);
}

/**
 * The decision as if the day's limit had time left: what the forced lock and
 * the allowed windows alone say. For programs that never count against the day.
 */
export function decideWithoutDailyLimit(input: PolicyInput): PolicyDecision {
  return decideWith(input, false);
}

function decideWith(input: PolicyInput, withDailyLimit: boolean): PolicyDecision {
  if (input.forcedLock) {
    return { allowed: false, reason: "FORCED_LOCK", remainingMinutes: computeRemainingMinutes(input) };
  }
  const wall = wallParts(input.now, input.timeZone);
  const schedule = firstScheduleOf(input.schedules, wall.weekday, false);
  if (!schedule || schedule.enabled !== true) {
    return { allowed: false, reason: "NO_POLICY", remainingMinutes: 0 };
  }
  const remaining = computeRemainingMinutes(input, schedule);
  if (remaining <= 0 && withDailyLimit) {
    return { allowed: false, reason: "DAILY_LIMIT_EXCEEDED", remainingMinutes: 0 };
  }
  const minute = wall.hours * 60 + wall.minutes;
  const inside = input.scheduleWindows
    .filter((w) => w.schedule_id === schedule.id)
    .some((w) => windowContains(w, minute));
  return inside
    ? { allowed: true, reason: "ALLOWED", remainingMinutes: remaining }
    : { allowed: false, reason: "OUTSIDE_ALLOWED_WINDOW", remainingMinutes: remaining };
}

/** The day's total shown to the child: never less than what is used plus what remains. */
export function goalMinutes(state: GoalInput, decision: PolicyDecision, now: Date, timeZone?: string | null): number {
  const schedule = firstScheduleOf(state.schedules, wallParts(now, timeZone).weekday, true);
  const base = minutesOf(schedule?.daily_limit_minutes) + bonusFor(state.bonusTimes, dateKey(now, timeZone));
  return Math.max(base, minutesOf(state.usageDaily?.used_minutes) + decision.remainingMinutes);
}

/** The start of the instant's five-minute slot in the zone, as an ISO 8601 UTC text. */
export function fiveMinuteSlot(now: Date, timeZone?: string | null): string {
  const wall = wallParts(now, timeZone);
  const intoSlotMs = ((wall.minutes % 5) * 60 + wall.seconds) * 1000 + now.getUTCMilliseconds();
  return new Date(now.getTime() - intoSlotMs).toISOString();
}

export function domainFromUrl(url?: string | null): string | null {
  if (!url) return null;
  try {
    return new URL(url).hostname || null;
  } catch {
    return null;
  }
}

export function formatDuration(minutes: number): string {
  const n = Number.isFinite(minutes) ? Math.max(0, Math.floor(minutes)) : 0;
  const h = Math.floor(n / 60);
  const m = n % 60;
  if (h === 0) return `${m}분`;
  if (m === 0) return `${h}시간`;
  return `${h}시간 ${m}분`;
}

export function formatDateLabel(now: Date, timeZone?: string | null): string {
  const p = wallParts(now, timeZone);
  return `${pad(p.year, 4)}.${pad(p.month)}.${pad(p.day)} (${WEEKDAY_LETTERS[p.weekday]})`;
}

// Written out by hand: engines disagree on the ko-KR day-period word
// ("오후" in the web views, "PM" with Node's bundled locale data).
export function formatClock(now: Date, timeZone?: string | null): string {
  const { hours, minutes } = wallParts(now, timeZone);
  const period = hours < 12 ? "오전" : "오후";
  const hour12 = hours % 12 === 0 ? 12 : hours % 12;
  return `${period} ${pad(hour12)}:${pad(minutes)}`;
}

export function formatCompletedLabel(completedAt?: string | null): string {
  if (!completedAt) return "완료";
  const at = new Date(completedAt);
  return Number.isNaN(at.getTime()) ? "완료" : `완료 ${formatClock(at)}`;
}

export function clampPercent(value: number): number {
  if (!Number.isFinite(value)) return 0;
  return Math.min(100, Math.max(0, value));
}
