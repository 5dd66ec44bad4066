// Small records for the screen tests: a controller state built from the real
// decision, so a fixture can never show a combination the controller would not.
import type { ClientConfig, ClientState } from "../clientState";
import { emptyState } from "../clientState";
import { decide, initialControllerState, type ControllerState } from "../controllerState";
import { dateKey, type ChecklistItem, type ChecklistLog, type Schedule, type ScheduleWindow } from "../policy";
import type { ScreenActions } from "./view";

export const CONFIG: ClientConfig = {
  pcId: "pc-1",
  guardianId: "guardian-1",
  pcName: "거실-PC",
  machineId: "machine-1",
  registeredAt: "2026-12-14T09:00:00.000Z",
};

/** A rule for every weekday with the given limit and one window; "24:00" ends after the last minute. */
export function policyState(options: {
  limit: number;
  used: number;
  window?: [string, string];
  forcedLock?: boolean;
  items?: ChecklistItem[];
  logs?: ChecklistLog[];
  now?: Date;
}): ClientState {
  const now = options.now ?? new Date();
  const [start, end] = options.window ?? ["00:00:00", "24:00:00"];
  const schedules: Schedule[] = [0, 1, 2, 3, 4, 5, 6].map((weekday) => ({
    id: `s${weekday}`,
    weekday,
    enabled: true,
    daily_limit_minutes: options.limit,
  }));
  const scheduleWindows: ScheduleWindow[] = schedules.map((s) => ({ schedule_id: s.id, start_time: start, end_time: end }));
  return {
    ...emptyState(now),
    pc: { forced_lock: options.forcedLock === true },
    schedules,
    scheduleWindows,
    checklistItems: options.items ?? [],
    checklistLogs: options.logs ?? [],
    // Today as the decision sees it (the PC's own zone), whatever day the tests run on.
    usageDaily: { pc_id: CONFIG.pcId, usage_date: dateKey(now), used_minutes: options.used },
    syncedAt: now.toISOString(),
  };
}

export function viewOf(patch: Partial<ControllerState> & { state?: ClientState }): ControllerState {
  const base = initialControllerState(patch.clock ?? new Date());
  const merged = { ...base, loading: false, ...patch };
  return { ...merged, decision: patch.decision ?? decide(merged.state, merged.clock, merged) };
}

export interface RecordedActions extends ScreenActions {
  readonly calls: Array<[string, ...unknown[]]>;
}

/** Actions that only record what the screens asked for. */
export function recordedActions(exitResult: "approved" | "rejected" | "stopped" = "rejected"): RecordedActions {
  const calls: Array<[string, ...unknown[]]> = [];
  const record =
    (name: string) =>
    (...args: unknown[]) => {
      calls.push([name, ...args]);
    };
  const recordAsync =
    <T,>(name: string, result: T) =>
    async (...args: unknown[]) => {
      calls.push([name, ...args]);
      return result;
    };
  return {
    calls,
    registerPc: recordAsync("registerPc", undefined),
    toggleChecklistItem: recordAsync("toggleChecklistItem", undefined),
    pause: record("pause"),
    resume: record("resume"),
    requestExit: record("requestExit"),
    cancelExit: record("cancelExit"),
    submitExitAuth: recordAsync("submitExitAuth", exitResult),
    closeWarning: record("closeWarning"),
    logout: recordAsync("logout", undefined),
    shutdown: recordAsync("shutdown", undefined),
    startWindowDrag: recordAsync("startWindowDrag", undefined),
    openTimeRequest: record("openTimeRequest"),
    closeTimeRequest: record("closeTimeRequest"),
    requestTime: recordAsync("requestTime", undefined),
    dismissTimeRequestAnswer: record("dismissTimeRequestAnswer"),
    useAlwaysAllowed: record("useAlwaysAllowed"),
  };
}
