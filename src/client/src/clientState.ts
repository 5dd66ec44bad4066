// The registration and the local copy of the guardian's policy, and the ways a
// copy comes into being: the empty state, a cached file, a service answer.
import {
  dateKey,
  type BonusTime,
  type ChecklistItem,
  type ChecklistLog,
  type PcControl,
  type ProgramGroup,
  type ProgramUsage,
  type Schedule,
  type ScheduleWindow,
  type UsageDaily,
} from "./policy";
import { checkedProgramGroups, checkedProgramUsage } from "./programGroupRecords";
import { checkedControls, checkedLists, checkedUsage, isRecord, type DroppedEntry } from "./policyRecords";

export interface ClientConfig {
  pcId: string;
  guardianId: string;
  pcName: string;
  machineId: string;
  registeredAt: string;
}

export interface ClientState {
  success: boolean;
  message?: unknown;
  pc?: PcControl | null;
  schedules: Schedule[];
  scheduleWindows: ScheduleWindow[];
  bonusTimes: BonusTime[];
  checklistItems: ChecklistItem[];
  checklistLogs: ChecklistLog[];
  usageDaily: UsageDaily;
  /** Groups of programs and sites with their own rule; empty from a service that has none. */
  programGroups: ProgramGroup[];
  /** The service's per-group counts for the state's date. */
  programUsage: ProgramUsage[];
  syncedAt: string;
  [member: string]: unknown;
}

export { isRecord } from "./policyRecords";

/** What a copy was made of, with every record that had to be left out. */
export interface CheckedState {
  state: ClientState;
  dropped: DroppedEntry[];
}

/** Why a copy cannot be used at all. */
export interface UnusableState {
  unusable: string;
  dropped: DroppedEntry[];
}

export function emptyState(startedAt: Date, day = dateKey(startedAt)): ClientState {
  return {
    success: true,
    schedules: [],
    scheduleWindows: [],
    bonusTimes: [],
    checklistItems: [],
    checklistLogs: [],
    usageDaily: { pc_id: "", usage_date: day, used_minutes: 0 },
    programGroups: [],
    programUsage: [],
    syncedAt: "",
  };
}

/**
 * A service answer made whole: every list present and checked, today's usage
 * defaulted. "success" stays false unless the service said true. Controls or a
 * count of the wrong shape make the answer unusable.
 */
export function normaliseAnswer(answer: unknown, pcId: string, now: Date, day = dateKey(now)): CheckedState | UnusableState {
  const source = isRecord(answer) ? answer : {};
  const dropped: DroppedEntry[] = [];
  const controls = checkedControls(source.pc, dropped);
  if ("unusable" in controls) return { unusable: controls.unusable, dropped };
  const usage = source.usageDaily === undefined || source.usageDaily === null
    ? { pc_id: pcId, usage_date: day, used_minutes: 0 }
    : checkedUsage(source.usageDaily);
  if (typeof usage === "string") return { unusable: usage, dropped };
  const state: ClientState = {
    ...source,
    success: source.success === true,
    message: source.message,
    pc: controls.pc,
    ...checkedLists(source, dropped),
    programGroups: checkedProgramGroups(source.programGroups, dropped),
    programUsage: checkedProgramUsage(source.programUsage, dropped),
    usageDaily: usage,
    syncedAt: typeof source.syncedAt === "string" ? source.syncedAt : now.toISOString(),
  };
  if (controls.pc === undefined) delete state.pc;
  return { state, dropped };
}

/**
 * A stored copy as read from disk, checked member by member: the file is the
 * child's to edit. A record of the wrong shape is dropped (a schedule keeps
 * its place as a disabled rule); a copy without a readable count, or with
 * controls that are not an object, cannot be used at all. Null: no file.
 */
export function restoreCachedState(value: unknown): CheckedState | UnusableState | null {
  if (value === null || value === undefined) return null;
  const dropped: DroppedEntry[] = [];
  if (!isRecord(value)) return { unusable: "the file does not hold an object", dropped };
  const controls = checkedControls(value.pc, dropped);
  if ("unusable" in controls) return { unusable: controls.unusable, dropped };
  const usage = checkedUsage(value.usageDaily);
  if (typeof usage === "string") return { unusable: usage, dropped };
  if (value.syncedAt !== undefined && typeof value.syncedAt !== "string") {
    dropped.push({ list: "syncedAt", index: -1, problem: "not a text" });
  }
  const state: ClientState = {
    ...value,
    success: true,
    pc: controls.pc,
    ...checkedLists(value, dropped),
    programGroups: checkedProgramGroups(value.programGroups, dropped),
    programUsage: checkedProgramUsage(value.programUsage, dropped),
    usageDaily: usage,
    syncedAt: typeof value.syncedAt === "string" ? value.syncedAt : "",
  };
  if (controls.pc === undefined) delete state.pc;
  return { state, dropped };
}

const CONFIG_MEMBERS = ["pcId", "guardianId", "pcName", "machineId", "registeredAt"] as const;

/** Why a stored registration cannot be used, or null when it can. */
export function configProblem(value: unknown): string | null {
  if (!isRecord(value)) return "the file does not hold an object";
  for (const name of CONFIG_MEMBERS) {
    if (typeof value[name] !== "string") return `"${name}" is not a text`;
  }
  // The two that every call carries: without them each call is refused.
  if (value.pcId === "" || value.machineId === "") return "the PC id or the machine id is empty";
  return null;
}

export function restoreConfig(value: unknown): ClientConfig | null {
  return configProblem(value) === null ? (value as ClientConfig) : null;
}

/** The state with today's usage: a count of another day is not today's (it starts at 0). */
export function withUsageOf(state: ClientState, day: string, pcId: string): ClientState {
  const usage = state.usageDaily;
  if (isRecord(usage) && usage.usage_date === day) return state;
  return { ...state, usageDaily: { pc_id: pcId, usage_date: day, used_minutes: 0 } };
}
