// Checking the guardian's policy records member by member, wherever they come
// from: a cached file the child can edit, or an answer that a proxy of the
// child's could have written. A record of the wrong shape is dropped and
// named, never passed on to the decision, and a dropped rule never gives more
// time than the record it replaces would have.
import type { BonusTime, ChecklistItem, ChecklistLog, PcControl, Schedule, ScheduleWindow, UsageDaily } from "./policy";

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A record that was left out, and why. */
export interface DroppedEntry {
  /** The list or member it came from ("schedules", "pc", ...). */
  list: string;
  /** Its place in the list; -1 for a single member. */
  index: number;
  problem: string;
}

/** The most minutes any one rule can carry: a whole day. */
export const MAX_DAY_MINUTES = 1440;

const isText = (value: unknown): value is string => typeof value === "string";
const isMinutes = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= MAX_DAY_MINUTES;
const isWeekday = (value: unknown): value is number => Number.isInteger(value) && (value as number) >= 0 && (value as number) <= 6;

/** The first member that is wrong, or null when the record is whole. */
type Check = (record: Record<string, unknown>) => string | null;

function firstProblem(record: Record<string, unknown>, members: Record<string, (value: unknown) => boolean>): string | null {
  for (const [name, ok] of Object.entries(members)) {
    if (!ok(record[name])) return `"${name}" is ${describe(record[name])}`;
  }
  return null;
}

function describe(value: unknown): string {
  if (value === undefined) return "missing";
  if (value === null) return "null";
  if (typeof value === "number") return `out of range (${String(value)})`;
  return `of type ${Array.isArray(value) ? "list" : typeof value}`;
}

const checkSchedule: Check = (r) =>
  firstProblem(r, { id: isText, weekday: isWeekday, enabled: (v) => typeof v === "boolean", daily_limit_minutes: isMinutes });
const checkWindow: Check = (r) => firstProblem(r, { schedule_id: isText, start_time: isText, end_time: isText });
const checkBonus: Check = (r) => firstProblem(r, { bonus_date: isText, bonus_minutes: isMinutes });
const checkItem: Check = (r) =>
  firstProblem(r, { id: isText, title: isText, description: (v) => v === undefined || v === null || isText(v) });
const checkLog: Check = (r) =>
  firstProblem(r, {
    id: isText,
    checklist_item_id: isText,
    target_date: isText,
    completed: (v) => typeof v === "boolean",
    completed_at: (v) => v === undefined || v === null || isText(v),
  });

/**
 * A schedule that cannot be read still held its place: the decision takes the
 * first schedule of a weekday, so dropping it could bring a later, enabled one
 * forward. Its place is kept by a disabled rule for its weekday, or for every
 * weekday when even that cannot be read.
 */
function placeHolders(entry: unknown): Schedule[] {
  const weekday = isRecord(entry) && isWeekday(entry.weekday) ? [entry.weekday] : [0, 1, 2, 3, 4, 5, 6];
  return weekday.map((day) => ({ id: "", weekday: day, enabled: false, daily_limit_minutes: 0, unreadable: true }));
}

function checkedList<T>(
  list: string,
  value: unknown,
  check: Check,
  dropped: DroppedEntry[],
  instead: (entry: unknown) => T[] = () => [],
): T[] {
  if (value === undefined) return [];
  if (!Array.isArray(value)) {
    dropped.push({ list, index: -1, problem: `not a list but ${describe(value)}` });
    return [];
  }
  const kept: T[] = [];
  value.forEach((entry: unknown, index) => {
    const problem = isRecord(entry) ? check(entry) : `the entry is ${describe(entry)}`;
    if (problem === null) {
      kept.push(entry as T);
    } else {
      dropped.push({ list, index, problem });
      kept.push(...instead(entry));
    }
  });
  return kept;
}

export interface CheckedLists {
  schedules: Schedule[];
  scheduleWindows: ScheduleWindow[];
  bonusTimes: BonusTime[];
  checklistItems: ChecklistItem[];
  checklistLogs: ChecklistLog[];
}

/** The five lists of a policy copy, each entry checked; a missing list is an empty one. */
export function checkedLists(source: Record<string, unknown>, dropped: DroppedEntry[]): CheckedLists {
  return {
    schedules: checkedList("schedules", source.schedules, checkSchedule, dropped, placeHolders),
    scheduleWindows: checkedList("scheduleWindows", source.scheduleWindows, checkWindow, dropped),
    bonusTimes: checkedList("bonusTimes", source.bonusTimes, checkBonus, dropped),
    checklistItems: checkedList("checklistItems", source.checklistItems, checkItem, dropped),
    checklistLogs: checkedList("checklistLogs", source.checklistLogs, checkLog, dropped),
  };
}

/**
 * The guardian's controls. A forced lock that is not plainly true or false is
 * taken as on; a zone that is not a name is the system's own. Anything but an
 * object, null or nothing cannot be read at all (null is returned as such).
 */
export function checkedControls(
  value: unknown,
  dropped: DroppedEntry[],
): { pc: PcControl | null | undefined } | { unusable: string } {
  if (value === undefined || value === null) return { pc: value };
  if (!isRecord(value)) return { unusable: `"pc" is ${describe(value)}` };
  const pc: PcControl = { ...value };
  if ("forced_lock" in value && typeof value.forced_lock !== "boolean") {
    dropped.push({ list: "pc", index: -1, problem: `"forced_lock" is ${describe(value.forced_lock)}; taken as on` });
    pc.forced_lock = true;
  }
  if ("time_zone" in value && value.time_zone !== null && !isText(value.time_zone)) {
    dropped.push({ list: "pc", index: -1, problem: `"time_zone" is ${describe(value.time_zone)}` });
    delete pc.time_zone;
  }
  return { pc };
}

/** Today's count as stored: a count that is not a number of minutes cannot be trusted. */
export function checkedUsage(value: unknown): UsageDaily | string {
  if (!isRecord(value)) return `"usageDaily" is ${describe(value)}`;
  const problem = firstProblem(value, {
    usage_date: isText,
    used_minutes: (v) => typeof v === "number" && Number.isFinite(v) && v >= 0,
  });
  return problem ?? (value as UsageDaily);
}
