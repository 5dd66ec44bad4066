// A guardian's policy as the service sends it, for any day the run happens on.
export interface PolicyOptions {
  limit: number;
  used: number;
  forcedLock?: boolean;
  items?: Array<{ id: string; title: string; description?: string }>;
  /** Groups of programs and sites, as the service serves them. */
  programGroups?: Array<Record<string, unknown>>;
}

function today(): string {
  const now = new Date();
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export function clientState(options: PolicyOptions): Record<string, unknown> {
  const schedules = [0, 1, 2, 3, 4, 5, 6].map((weekday) => ({
    id: `schedule-${weekday}`,
    weekday,
    enabled: true,
    daily_limit_minutes: options.limit,
  }));
  return {
    success: true,
    message: null,
    pc: { id: "pc-e2e", forced_lock: options.forcedLock === true },
    schedules,
    scheduleWindows: schedules.map((s) => ({ schedule_id: s.id, start_time: "00:00:00", end_time: "24:00:00" })),
    bonusTimes: [],
    checklistItems: options.items ?? [],
    checklistLogs: [],
    usageDaily: { pc_id: "pc-e2e", usage_date: today(), used_minutes: options.used },
    programGroups: options.programGroups ?? [],
    programUsage: [],
    syncedAt: new Date().toISOString(),
  };
}

export const REGISTRATION = {
  pcId: "pc-e2e",
  guardianId: "guardian-e2e",
  pcName: "거실-PC",
  machineId: "machine-e2e",
  registeredAt: "2026-12-01T09:00:00.000Z",
};
