// The groups of programs and sites and their counts, checked as they arrive
// from the service or the cached file (the child's to edit). An older service
// sends neither list: that is "no groups". A group whose rule cannot be read
// is kept as blocked, so a damaged record never gives more time than it had.
import type { ProgramGroup, ProgramGroupLimit, ProgramGroupMember, ProgramUsage } from "./policy";
import { isRecord, MAX_DAY_MINUTES, type DroppedEntry } from "./policyRecords";

/** A day's seconds: no group's count can be more. */
export const MAX_DAY_SECONDS = 86_400;

const MODES = new Set(["limit", "always", "blocked"]);
const isText = (v: unknown): v is string => typeof v === "string";

function checkedMember(value: unknown): ProgramGroupMember | null {
  if (!isRecord(value) || (value.kind !== "program" && value.kind !== "site") || !isText(value.value)) return null;
  return { kind: value.kind, value: value.value.trim().toLowerCase() };
}

function checkedLimit(value: unknown): ProgramGroupLimit | null {
  if (!isRecord(value)) return null;
  const { weekday, daily_limit_minutes: minutes } = value;
  if (!Number.isInteger(weekday) || (weekday as number) < 0 || (weekday as number) > 6) return null;
  if (typeof minutes !== "number" || !Number.isFinite(minutes) || minutes < 0 || minutes > MAX_DAY_MINUTES) return null;
  return { weekday: weekday as number, daily_limit_minutes: minutes };
}

function checkedGroup(value: unknown, index: number, dropped: DroppedEntry[]): ProgramGroup | null {
  if (!isRecord(value) || !isText(value.id) || !Array.isArray(value.members)) {
    dropped.push({ list: "programGroups", index, problem: "the group has no id or member list" });
    return null;
  }
  const members = value.members.map(checkedMember).filter((m): m is ProgramGroupMember => m !== null);
  if (members.length !== value.members.length) {
    dropped.push({ list: "programGroups", index, problem: "a member is of the wrong shape" });
  }
  const name = isText(value.name) ? value.name : "";
  const limits = Array.isArray(value.limits) ? value.limits.map(checkedLimit) : [null];
  const ruleReadable = MODES.has(value.mode as string) && limits.every((l) => l !== null);
  if (!ruleReadable) {
    dropped.push({ list: "programGroups", index, problem: "the rule cannot be read; taken as blocked" });
    return { id: value.id, name, mode: "blocked", limits: [], members };
  }
  return { id: value.id, name, mode: value.mode as ProgramGroup["mode"], limits: limits, members };
}

export function checkedProgramGroups(value: unknown, dropped: DroppedEntry[]): ProgramGroup[] {
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value)) {
    dropped.push({ list: "programGroups", index: -1, problem: "not a list" });
    return [];
  }
  return value.map((g, i) => checkedGroup(g, i, dropped)).filter((g): g is ProgramGroup => g !== null);
}

export function checkedProgramUsage(value: unknown, dropped: DroppedEntry[]): ProgramUsage[] {
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value)) {
    dropped.push({ list: "programUsage", index: -1, problem: "not a list" });
    return [];
  }
  const kept: ProgramUsage[] = [];
  value.forEach((u: unknown, index) => {
    const s = isRecord(u) ? u.used_seconds : undefined;
    if (isRecord(u) && isText(u.group_id) && isText(u.usage_date) && Number.isInteger(s) && (s as number) >= 0) {
      kept.push({ group_id: u.group_id, usage_date: u.usage_date, used_seconds: Math.min(s as number, MAX_DAY_SECONDS) });
    } else {
      dropped.push({ list: "programUsage", index, problem: "not a count of seconds for a group and date" });
    }
  });
  return kept;
}
