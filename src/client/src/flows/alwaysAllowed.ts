// The lock lowered for always-allowed programs: the foreground is checked
// every second, and anything else in front (or a probe that cannot be read,
// or a check that came late) puts the lock back at once.
import { policyInputOf } from "../controllerState";
import type { ActiveWindowInfo } from "../host";
import { dateKey, decideLoweredLock, LOWERED_CHECK_MS, type ForegroundProgram } from "../policy";
import type { FlowContext } from "./context";

/** A check this late means the page was held; what ran meanwhile is not known, so the lock comes back. */
export const LOWERED_CHECK_LATE_MS = 5 * LOWERED_CHECK_MS;
/** The lock's returns reported per day: one per program, at most this many. */
export const LOCK_BACK_REPORTS_PER_DAY = 20;

export interface LoweredTracker {
  lastCheckMs: number | null;
  day: string;
  reported: Set<string>;
}

export function createLoweredTracker(): LoweredTracker {
  return { lastCheckMs: null, day: "", reported: new Set() };
}

/** The lock goes back on; each program it came back for is reported once a day, within a bound. */
function lockBack(ctx: FlowContext, tracker: LoweredTracker, reason: string, fg: ForegroundProgram | null): void {
  tracker.lastCheckMs = null;
  ctx.update(() => ({ alwaysAllowedLowered: false }));
  const day = dateKey(ctx.now(), ctx.timeZone());
  if (tracker.day !== day) {
    tracker.day = day;
    tracker.reported.clear();
  }
  const program = fg?.processName || "unknown";
  const key = `${reason}:${program}:${fg?.domain ?? ""}`;
  if (tracker.reported.has(key) || tracker.reported.size >= LOCK_BACK_REPORTS_PER_DAY) return;
  tracker.reported.add(key);
  ctx.report("ALWAYS_ALLOWED_LOCK_BACK", "The lock came back: another program was in front of the always-allowed ones.", {
    reason,
    program,
    ...(fg?.originalName ? { originalName: fg.originalName } : {}),
    ...(fg?.domain ? { site: fg.domain } : {}),
  });
}

async function probe(ctx: FlowContext): Promise<ForegroundProgram | null> {
  try {
    const info: Partial<ActiveWindowInfo> | null = await ctx.access.host.invoke("get_active_window");
    return info && typeof info === "object" ? info : null;
  } catch {
    return null;
  }
}

/** One check of the foreground while the lock is lowered. */
export async function loweredCheckStep(ctx: FlowContext, tracker: LoweredTracker, ownWindowInFront: () => boolean): Promise<void> {
  if (!ctx.snapshot().alwaysAllowedLowered) {
    tracker.lastCheckMs = null;
    return;
  }
  const startMs = ctx.now().getTime();
  if (tracker.lastCheckMs !== null && startMs - tracker.lastCheckMs > LOWERED_CHECK_LATE_MS) return lockBack(ctx, tracker, "CHECK_LATE", null);
  tracker.lastCheckMs = startMs;
  const foreground = await probe(ctx);
  const s = ctx.snapshot();
  if (!s.alwaysAllowedLowered) return;
  const now = ctx.now();
  const decision = decideLoweredLock({
    day: s.decision,
    policy: policyInputOf(s.state, now),
    groups: s.state.programGroups,
    foreground,
    ownWindowInFront: ownWindowInFront(),
    learned: s.learnedPrograms,
  });
  if (!decision.keepLowered) lockBack(ctx, tracker, decision.reason, foreground);
}
