// A PC as the console shows it: the overview row, its week of rules, and the
// service's "now", read through the same decision the PC enforces.
import {
  dateKey,
  grantWarning,
  isKnownTimeZone,
  outlookLine,
  policyOutlook,
  wallParts,
  type OutlookInput,
  type Schedule,
  type ScheduleWindow,
} from "@norvik/policy";
import type { PcSummary } from "./api";
import type { SavedSchedule } from "./rules";

export interface PcView {
  pc: PcSummary;
  schedules: SavedSchedule[];
  /** The service's clock when the view was loaded. */
  now: Date;
  /** This device's clock at the same moment, to move the service's on from. */
  loadedAt: number;
}

/** The service's clock now, moved on from the last load by this device's elapsed time. */
export function serviceNow(view: Pick<PcView, "now" | "loadedAt">, deviceNow = Date.now()): Date {
  return new Date(view.now.getTime() + Math.max(0, deviceNow - view.loadedAt));
}

export function zoneOf(pc: Pick<PcSummary, "time_zone">): string | null {
  return isKnownTimeZone(pc.time_zone) ? pc.time_zone : null;
}

/** The PC's calendar day now, in its own zone. */
export function pcDay(pc: Pick<PcSummary, "time_zone">, now: Date): string {
  return dateKey(now, zoneOf(pc));
}

/** The rules in the shape the PC receives them. */
export function policyRules(schedules: SavedSchedule[]): { schedules: Schedule[]; scheduleWindows: ScheduleWindow[] } {
  return {
    schedules: schedules.map((s) => ({ id: `day-${s.weekday}`, weekday: s.weekday, enabled: s.enabled, daily_limit_minutes: s.daily_limit_minutes })),
    scheduleWindows: schedules.flatMap((s) =>
      s.windows.map((w) => ({ schedule_id: `day-${s.weekday}`, start_time: w.start_time, end_time: w.end_time })),
    ),
  };
}

export function outlookInput(view: PcView, now: Date = view.now): OutlookInput {
  const { pc } = view;
  const day = pcDay(pc, now);
  // The overview counts the day it was asked for; another day's numbers count as none.
  const sameDay = pc.usage_date === day;
  return {
    now,
    timeZone: zoneOf(pc),
    ...policyRules(view.schedules),
    bonusTimes: sameDay && pc.bonus_minutes > 0 ? [{ bonus_date: day, bonus_minutes: pc.bonus_minutes }] : [],
    usageDaily: sameDay ? { pc_id: pc.id, usage_date: day, used_minutes: pc.used_minutes } : null,
    forcedLock: pc.forced_lock,
    forcedLockUntil: pc.forced_lock_until ?? null,
  };
}

export interface StateLine {
  allowed: boolean;
  text: string;
}

export function stateLine(view: PcView, now: Date = view.now): StateLine {
  const outlook = policyOutlook(outlookInput(view, now));
  return { allowed: outlook.allowed, text: outlookLine(outlook, zoneOf(view.pc)) };
}

/** Why bonus minutes for the PC's `date` would unlock nothing, or "". */
export function bonusWarning(view: PcView, date: string): string {
  const [y, m, d] = date.split("-").map(Number) as [number, number, number];
  const weekday = new Date(Date.UTC(y, m - 1, d)).getUTCDay();
  return grantWarning(outlookInput(view), date, weekday, pcDay(view.pc, view.now));
}

/** Today's weekday for the PC, in its zone. */
export function pcWeekday(view: PcView): number {
  return wallParts(view.now, zoneOf(view.pc)).weekday;
}

/** The instant the PC's wall clock next shows `minute` today, or null when it has passed. */
export function instantToday(view: PcView, minute: number, now: Date = serviceNow(view)): Date | null {
  const wall = wallParts(now, zoneOf(view.pc));
  const ahead = minute - (wall.hours * 60 + wall.minutes);
  if (ahead <= 0) return null;
  return new Date(now.getTime() + ahead * 60_000 - wall.seconds * 1000 - now.getUTCMilliseconds());
}
