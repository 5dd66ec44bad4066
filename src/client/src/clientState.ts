// The registration and the local copy of the guardian's policy, and the ways a
// copy comes into being: the empty state, a cached file, a service answer.
import {
  dateKey,
  type BonusTime,
  type ChecklistItem,
  type ChecklistLog,
  type PcControl,
  type Schedule,
  type ScheduleWindow,
  type UsageDaily,
} from "./policy";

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
  syncedAt: string;
  [member: string]: unknown;
}

const LISTS = ["schedules", "scheduleWindows", "bonusTimes", "checklistItems", "checklistLogs"] as const;

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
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
    syncedAt: "",
  };
}

function withLists(source: Record<string, unknown>): Pick<ClientState, (typeof LISTS)[number]> {
  const lists = {} as Pick<ClientState, (typeof LISTS)[number]>;
  for (const name of LISTS) {
    const value = source[name];
    (lists as Record<string, unknown>)[name] = Array.isArray(value) ? value : [];
  }
  return lists;
}

/**
 * A service answer made whole: every list present, today's usage defaulted.
 * "success" stays false unless the service said true.
 */
export function normaliseAnswer(answer: unknown, pcId: string, now: Date, day = dateKey(now)): ClientState {
  const source = isRecord(answer) ? answer : {};
  return {
    ...source,
    success: source.success === true,
    message: source.message,
    pc: source.pc as PcControl | null | undefined,
    ...withLists(source),
    usageDaily: isRecord(source.usageDaily)
      ? (source.usageDaily as UsageDaily)
      : { pc_id: pcId, usage_date: day, used_minutes: 0 },
    syncedAt: typeof source.syncedAt === "string" ? source.syncedAt : now.toISOString(),
  };
}

/**
 * A stored copy as read from disk. The file may have been edited or cut short,
 * so missing lists are filled in rather than trusted; anything that is not an
 * object counts as no copy.
 */
export function restoreCachedState(value: unknown, startedAt: Date): ClientState | null {
  if (!isRecord(value)) return null;
  const empty = emptyState(startedAt);
  return {
    ...value,
    success: true,
    ...withLists(value),
    usageDaily: isRecord(value.usageDaily) ? (value.usageDaily as UsageDaily) : empty.usageDaily,
    syncedAt: typeof value.syncedAt === "string" ? value.syncedAt : "",
  };
}

export function restoreConfig(value: unknown): ClientConfig | null {
  return isRecord(value) && typeof value.pcId === "string" ? (value as unknown as ClientConfig) : null;
}

/** The state with today's usage: a count of another day is not today's (it starts at 0). */
export function withUsageOf(state: ClientState, day: string, pcId: string): ClientState {
  const usage = state.usageDaily;
  if (isRecord(usage) && usage.usage_date === day) return state;
  return { ...state, usageDaily: { pc_id: pcId, usage_date: day, used_minutes: 0 } };
}
