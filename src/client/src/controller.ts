/**
 * The client controller: the one long-lived object of the interface. It holds
 * the registration and the policy copy, keeps the decision current, drives the
 * host's lock mode and the one-minute warning, and runs the timers of the
 * synchronisation and reports. It knows nothing of React.
 *
 * Public API (`createController({ host, service })` returns a `Controller`):
 *   getState()                       immutable snapshot (`ControllerState`), replaced on every change
 *   subscribe(listener)              called after every change; returns the unsubscribe function
 *   start()                          start-up: clock, lock mode off, load files, autostart, events
 *   dispose()                        stops every timer and event subscription
 *   registerPc(pcName, code)         pairs the PC (name and code are trimmed, the code upper-cased)
 *   toggleChecklistItem(item, done)  ticks an item on or off for today
 *   pause() / resume()               the child's pause of counting
 *   requestExit() / cancelExit()     opens / closes the guardian exit dialog
 *   submitExitAuth(email, password)  signs in and, for the registered guardian, ends the client;
 *                                    resolves "approved", "rejected" (show the failure text) or
 *                                    "stopped" (a host failure ended the flow; show nothing)
 *   logPolicyEvent(type, message, metadata)
 *   approveExit()                    asks the host to end the client
 *   closeWarning()                   closes the one-minute warning
 *   logout() / shutdown()            ends the Windows session / turns the PC off
 *   startWindowDrag()                the host's drag, for when the shell's own drag failed
 *   syncNow()                        synchronisation and queue flush, as the tray's "sync" does
 *   openTimeRequest() / closeTimeRequest()   the child's time request dialog
 *   requestTime(minutes, message)    asks the guardian for 15, 30 or 60 more minutes today
 *   dismissTimeRequestAnswer()       the child has read the guardian's answer
 *   useAlwaysAllowed()               lowers the lock for always-allowed programs, when only the
 *                                    day's limit holds it; the foreground is then checked every second
 *   fail(error)                      something failed at the top of the page: lock, log, report
 * Operations never reject: a flow stopped by a host failure is passed to `onFlowStopped`.
 * React binds to it through `useControllerState` (useController.ts).
 */
import { configProblem, isRecord, restoreCachedState, restoreConfig, withUsageOf, type ClientConfig } from "./clientState";
import { decide, initialControllerState, mayLower, timeZoneOf, type ControllerState } from "./controllerState";
import { createLoweredTracker, loweredCheckStep } from "./flows/alwaysAllowed";
import type { FlowContext, StateChange } from "./flows/context";
import { activitySampleStep } from "./flows/activity";
import { createGroupTracker, programGroupStep } from "./flows/programGroups";
import { toggleChecklistItem } from "./flows/checklist";
import { authenticateExit, type ExitAuthOutcome } from "./flows/exitAuth";
import { checkedIncidents, requestIdOf } from "./flows/hostIncidents";
import { isIdentityRefusal } from "./flows/delivery";
import { logPolicyEvent } from "./flows/policyEvent";
import { flushQueues } from "./flows/queueFlush";
import { registerPc } from "./flows/registration";
import { pollService } from "./flows/poll";
import { requestTime, TIME_REQUEST_MINUTES } from "./flows/timeRequest";
import { reportDropped, sendHeartbeat, syncState } from "./flows/sync";
import { usageMinuteStep } from "./flows/usage";
import type { ClientEnd, Host, HostCommand, InvokeArgs, Unlisten } from "./host";
import { hardwareIdOf, withHardwareId } from "./hardwareId";
import type { PushHandlers, PushLink } from "./push";
import { createHostAccess } from "./hostAccess";
import { dateKey, LOWERED_CHECK_MS, type ChecklistItem } from "./policy";
import { createQueueStore } from "./queues";
import { restoreRunState, type LostRegistration, type RunState } from "./runState";
import type { Service } from "./service";
import { createTrustedClock, realClockSource, type ClockChange, type ClockSource } from "./trustedClock";

export type { ControllerState } from "./controllerState";
export type { ExitAuthOutcome } from "./flows/exitAuth";

export interface ControllerDeps {
  host: Host;
  /** The service client, made on first use; it may throw (a refused key). */
  service: () => Service;
  /** Where flows that a host failure stopped are reported. */
  onFlowStopped?: (error: unknown) => void;
  /** The wall clock, monotonic time and the system's zone; the real ones by default. */
  clock?: ClockSource;
  /** Whether Norvik's own window has the focus; the page's own answer by default. */
  ownWindowInFront?: () => boolean;
  /** The service's push, made when the PC is registered; without it the poll runs every 10 s. */
  push?: (handlers: PushHandlers) => PushLink;
}

/** Every member is a plain function that needs no `this`, so the screens may pass them on. */
export interface Controller {
  getState: () => ControllerState;
  subscribe: (listener: () => void) => () => void;
  start: () => Promise<void>;
  dispose: () => void;
  registerPc: (pcName: string, code: string) => Promise<void>;
  toggleChecklistItem: (item: Pick<ChecklistItem, "id">, completed: boolean) => Promise<void>;
  pause: () => void;
  resume: () => void;
  requestExit: () => void;
  cancelExit: () => void;
  submitExitAuth: (email: string, password: string) => Promise<ExitAuthOutcome | "stopped">;
  logPolicyEvent: (eventType: string, message: string, metadata?: Record<string, unknown>) => Promise<void>;
  approveExit: () => Promise<void>;
  closeWarning: () => void;
  logout: () => Promise<void>;
  shutdown: () => Promise<void>;
  startWindowDrag: () => Promise<void>;
  syncNow: () => void;
  openTimeRequest: () => void;
  closeTimeRequest: () => void;
  requestTime: (minutes: number, message: string) => Promise<void>;
  dismissTimeRequestAnswer: () => void;
  useAlwaysAllowed: () => void;
  /** An error nothing else caught: the PC is locked, the error logged and reported. Never throws. */
  fail: (error: unknown) => void;
}

const CLOCK_PERIOD_MS = 15_000;
const SYNC_PERIOD_MS = 60_000;
const CONTROL_POLL_PERIOD_MS = 10_000;
/** While the push is live the poll is its fallback, and stands in for the heartbeat. */
const PUSHED_POLL_PERIOD_MS = 60_000;
/** Pushes closer together than this make one poll: a flood of them costs the service little. */
const PUSH_POLL_GAP_MS = 2_000;
const USAGE_PERIOD_MS = 60_000;
const SAMPLE_PERIOD_MS = 10_000;
const LOCK_REASSERT_PERIOD_MS = 5_000;

function pageHasFocus(): boolean {
  return typeof document !== "undefined" && document.hasFocus();
}

function withLowered(next: ControllerState): ControllerState {
  return !next.alwaysAllowedLowered || mayLower(next) ? next : { ...next, alwaysAllowedLowered: false };
}
/** A load of the stored files that takes longer than this locks until it is done. */
const LOAD_LIMIT_MS = 10_000;
/** Identity refusals in a row after which the registration counts as gone. */
const REFUSALS_TO_LOSE = 3;
/** A session end that has not ended the client after this long did not happen. */
const SESSION_END_MS = 2 * 60_000;
const REGISTRATION_LOST_TEXT =
  "이 PC의 등록을 서비스에서 확인할 수 없습니다. 보호자가 새 등록번호로 이 PC를 다시 연결해 주세요.";
/** A gap in the service's answers at least this long is reported as an offline period. */
const OFFLINE_REPORT_MS = 2 * 60_000;

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * Registered: locked while paused or not allowed. Unregistered: locked only on
 * an enrolled machine, where a missing or broken registration must not mean
 * an unenforced PC.
 */
function isLocked(s: ControllerState): boolean {
  if (s.fault !== null) return true;
  if (s.config === null) return s.enrolled && !s.loading;
  return s.paused || (!s.decision.allowed && !s.alwaysAllowedLowered);
}

/** Registration, enrolment, "allowed" and paused: a change of any of them re-sends the lock mode. */
function lockTrigger(s: ControllerState): string {
  return `${s.config !== null}|${isLocked(s)}|${s.decision.allowed}|${s.paused}|${s.alwaysAllowedLowered}`;
}

function withWarning(next: ControllerState): ControllerState {
  const { config, decision, paused, clock, state } = next;
  // Once use is no longer allowed the warning has nothing left to warn of; left
  // open it would sit over the lock screen.
  if (next.warningOpen && (!config || !decision.allowed)) return { ...next, warningOpen: false };
  if (!config || !decision.allowed || paused || decision.remainingMinutes !== 1) return next;
  const key = `${dateKey(clock, next.timeZone)}:${state.usageDaily.used_minutes}:${decision.remainingMinutes}`;
  return key === next.warningKey
    ? next
    : { ...next, warningKey: key, warningOpen: true, warningMinutes: decision.remainingMinutes, warningGroup: null };
}

/** The watchdog's events and the texts they are reported with. */
const SERVICE_EVENT_MESSAGES: Record<string, string> = {
  SAFE_BOOT: "The PC was started in safe mode.",
  OTHER_ACCOUNT_SIGNED_IN: "Another Windows account signed in at this PC.",
};

function msOf(value: unknown): number | null {
  if (typeof value !== "string" || value === "") return null;
  const ms = Date.parse(value);
  return Number.isFinite(ms) ? ms : null;
}

const seconds = (ms: number) => Math.round(ms / 1000);

export function createController(deps: ControllerDeps): Controller {
  const { host } = deps;
  const access = createHostAccess(host);
  const source = deps.clock ?? realClockSource();
  const listeners = new Set<() => void>();
  const reportStopped = deps.onFlowStopped ?? ((error: unknown) => console.error("[Norvik] flow stopped:", errorText(error)));
  const trusted = createTrustedClock(source, (change) => reportClockChange(change));
  // Each once per file until it reads again: the report itself may go to the
  // same queue, and a read that keeps failing would otherwise report, set
  // aside and report again without end.
  const unreadableQueues = new Set<string>();
  const setAsideQueues = new Set<string>();
  const queues = createQueueStore(access, {
    onUnreadable: (file, error) => {
      if (error === null) {
        unreadableQueues.delete(file);
        setAsideQueues.delete(file);
        return;
      }
      if (unreadableQueues.has(file)) return;
      unreadableQueues.add(file);
      report("QUEUE_UNREADABLE", "Offline queue file could not be read.", { file, error });
    },
    onSetAside: ({ file, movedTo, error }) => {
      if (setAsideQueues.has(file)) return;
      setAsideQueues.add(file);
      report("QUEUE_FILE_SET_ASIDE", "Unreadable queue file set aside.", { file, movedTo, error });
    },
  });
  const startedAt = trusted.now();

  let current = initialControllerState(startedAt);
  let currentDay = dateKey(startedAt);
  let sentLockTrigger = "";
  let clockTimer: ReturnType<typeof setInterval> | undefined;
  let loadTimer: ReturnType<typeof setTimeout> | undefined;
  let lockTimer: ReturnType<typeof setInterval> | undefined;
  const registeredTimers: Array<ReturnType<typeof setInterval>> = [];
  const unlisteners: Unlisten[] = [];
  let started = false;
  let timersRunning = false;
  let disposed = false;

  // Usage: allowed, unpaused milliseconds add up across every stop and start;
  // a minute is counted at each full 60 s of them.
  let countedMs = 0;
  let countingSince: number | null = null;
  let minuteTimer: ReturnType<typeof setTimeout> | undefined;

  // The groups of programs and sites: what the 10 s sample remembers from one to the next.
  const groupTracker = createGroupTracker();
  // The lock lowered for always-allowed programs: its one-second check.
  const loweredTracker = createLoweredTracker();
  const ownWindowInFront = deps.ownWindowInFront ?? pageHasFocus;
  let loweredTimer: ReturnType<typeof setInterval> | undefined;

  // Service contact, for the offline-period report and the clock floor of the next start.
  let offlineSinceMs: number | null = null;
  let offlineMinutes = 0;
  let lastServiceAtMs: number | null = null;
  let systemZone = source.systemZone();

  // The service's refusals of this PC's identity, counted until any answer is not one.
  let refusals = 0;
  let lostRegistration: LostRegistration | null = null;
  // The host's digest of the machine's identity, sent with every call; null when the host has none.
  let hardwareId: string | null = null;
  // A shut down or log off under way: the end that follows is not the child's doing.
  let sessionEnd: { reason: "shutdown" | "logoff"; atMs: number } | null = null;
  // A round of the host's incidents under way.
  let takingIncidents = false;
  // The service's push: live while joined to this PC's topic.
  let push: PushLink | null = null;
  let pushLive = false;
  let pollTimer: ReturnType<typeof setInterval> | undefined;
  let pushPollTimer: ReturnType<typeof setTimeout> | undefined;
  let pushPolledAt = -Infinity;

  function invokeQuietly<K extends HostCommand>(command: K, ...args: InvokeArgs<K>): Promise<void> {
    return host.invoke(command, ...args).then(
      () => undefined,
      () => undefined,
    );
  }

  function run(flow: () => Promise<unknown>): Promise<void> {
    return flow().then(
      () => undefined,
      (error: unknown) => reportStopped(error),
    );
  }

  function report(eventType: string, message: string, metadata: Record<string, unknown>): void {
    if (disposed) return;
    void run(() => logPolicyEvent(ctx, eventType, message, metadata));
  }

  function reportClockChange(change: ClockChange): void {
    report("CLOCK_CHANGED", "System clock changed; the change is not trusted.", {
      jumpSeconds: seconds(change.jumpMs),
      wallAt: change.wallAt,
      trustedAt: change.trustedAt,
      seenBy: change.seenBy,
    });
  }

  function watchSystemZone(): void {
    const zone = source.systemZone();
    if (zone !== systemZone) {
      report("TIME_ZONE_CHANGED", "System time zone changed.", { from: systemZone, to: zone });
      systemZone = zone;
    }
  }

  const ctx: FlowContext = {
    access,
    queues,
    async call(name, params) {
      let result: Awaited<ReturnType<FlowContext["call"]>>;
      try {
        result = await deps.service().call(name, withHardwareId(params, hardwareId));
      } catch (error) {
        result = { data: null, error: { message: errorText(error) } };
      }
      if ("p_pc_id" in params) noteIdentity(params.p_pc_id, result.error?.message ?? null);
      return result;
    },
    async signIn(email, password, pcId) {
      try {
        return await deps.service().signIn(email, password, pcId);
      } catch (error) {
        return { userId: null, approved: false, error: { message: errorText(error) } };
      }
    },
    now: () => trusted.now(),
    timeZone: () => current.timeZone,
    serviceAnswered(syncedAt) {
      const at = msOf(syncedAt);
      if (at !== null) {
        trusted.serviceTime(new Date(at));
        lastServiceAtMs = at;
      }
      if (offlineSinceMs === null) return;
      const now = trusted.now().getTime();
      if (now - offlineSinceMs >= OFFLINE_REPORT_MS) {
        report("OFFLINE_PERIOD", "Client was offline.", {
          offlineSince: new Date(offlineSinceMs).toISOString(),
          offlineSeconds: seconds(now - offlineSinceMs),
          minutesUsed: offlineMinutes,
        });
      }
      offlineSinceMs = null;
      offlineMinutes = 0;
    },
    serviceFailed() {
      offlineSinceMs ??= trusted.now().getTime();
    },
    pushTopic(topic) {
      push?.follow(topic);
    },
    report,
    snapshot: () => current,
    update,
  };

  /**
   * A network failure says nothing of the registration; a refusal of the PC's
   * identity does, and three in a row mean the service no longer knows it.
   * Answers to a registration other than the current one do not count.
   */
  function noteIdentity(pcId: string, error: string | null): void {
    const config = current.config;
    if (!config || pcId !== config.pcId) return;
    if (error === null) {
      refusals = 0;
    } else if (isIdentityRefusal(error)) {
      refusals += 1;
      if (refusals >= REFUSALS_TO_LOSE) loseRegistration(config, error);
    }
  }

  /**
   * The registration is gone: the setup screen (locked on an enrolled PC),
   * and a report that waits in its queue until a new registration's first
   * flush, the next time the service answers this PC.
   */
  function loseRegistration(config: ClientConfig, error: string): void {
    refusals = 0;
    lostRegistration = { pcId: config.pcId, since: trusted.now().toISOString(), error };
    update(() => ({ config: null, errorText: REGISTRATION_LOST_TEXT, policyProblem: null }));
    // The topic was the lost registration's.
    push?.follow(null);
    report("REGISTRATION_LOST", "The service refused this PC's registration; the PC must be registered again.", {
      pcId: config.pcId,
      pcName: config.pcName,
      error,
      refusals: REFUSALS_TO_LOSE,
    });
    void saveRunState();
  }

  function update(change: (s: ControllerState) => StateChange): void {
    const before = current;
    const patch = change(before);
    let next: ControllerState = { ...before, ...patch };
    let newDay = false;
    if (
      next.state !== before.state ||
      next.clock !== before.clock ||
      next.fault !== before.fault ||
      next.policyProblem !== before.policyProblem ||
      next.siteLock !== before.siteLock
    ) {
      next.timeZone = timeZoneOf(next.state);
      const day = dateKey(next.clock, next.timeZone);
      newDay = day !== currentDay;
      currentDay = day;
      next.state = withUsageOf(next.state, day, next.config?.pcId ?? "");
      next.decision = decide(next.state, next.clock, next);
    }
    next = withWarning(withLowered(next));
    current = next;
    applyEffects(before, next, newDay);
    for (const listener of [...listeners]) listener();
  }

  function applyEffects(before: ControllerState, next: ControllerState, newDay: boolean): void {
    if (disposed) return;
    if (next.warningOpen && (!before.warningOpen || next.warningKey !== before.warningKey)) {
      void invokeQuietly("set_window_alert_mode", { active: true });
    } else if (before.warningOpen && !next.warningOpen) {
      void invokeQuietly("set_window_alert_mode", { active: false });
    }
    const trigger = lockTrigger(next);
    // Nothing is said before the stored files are read and decided on: a
    // reload of a locked page leaves the host's lock as it is until then.
    if (started && (!next.loading || next.fault !== null) && trigger !== sentLockTrigger) {
      sentLockTrigger = trigger;
      void invokeQuietly("set_system_lock_mode", { locked: isLocked(next) });
    }
    if (newDay) {
      // The new day's count starts at 0, and its policy is fetched at once.
      settleUsage();
      countedMs = 0;
      if (countingSince !== null) scheduleMinute();
      withConfig(syncState)();
    }
    followCounting(next);
    followLowered(next);
    if (started && (!next.loading || next.fault !== null)) followLock();
  }

  function followLowered(s: ControllerState): void {
    if (s.alwaysAllowedLowered && loweredTimer === undefined) {
      loweredTimer = setInterval(() => void run(() => loweredCheckStep(ctx, loweredTracker, ownWindowInFront)), LOWERED_CHECK_MS);
    } else if (!s.alwaysAllowedLowered && loweredTimer !== undefined) {
      clearInterval(loweredTimer);
      loweredTimer = undefined;
      loweredTracker.lastCheckMs = null;
    }
  }

  // A program or site that is always allowed does not count against the day.
  function counting(s: ControllerState): boolean {
    return (
      timersRunning &&
      s.config !== null &&
      s.decision.allowed &&
      !s.paused &&
      s.sessionActive &&
      !s.suspended &&
      s.foreground?.decision.countsAgainstDay !== false
    );
  }

  function settleUsage(): void {
    if (countingSince === null) return;
    const mono = trusted.monoMs();
    countedMs += mono - countingSince;
    countingSince = mono;
  }

  function scheduleMinute(): void {
    if (minuteTimer !== undefined) clearTimeout(minuteTimer);
    minuteTimer = setTimeout(onMinuteTimer, Math.max(0, USAGE_PERIOD_MS - countedMs));
  }

  function followCounting(s: ControllerState): void {
    const should = counting(s);
    if (should && countingSince === null) {
      countingSince = trusted.monoMs();
      scheduleMinute();
    } else if (!should && countingSince !== null) {
      settleUsage();
      countingSince = null;
      if (minuteTimer !== undefined) clearTimeout(minuteTimer);
      minuteTimer = undefined;
    }
  }

  function onMinuteTimer(): void {
    minuteTimer = undefined;
    settleUsage();
    while (countedMs >= USAGE_PERIOD_MS) {
      countedMs -= USAGE_PERIOD_MS;
      if (offlineSinceMs !== null) offlineMinutes += 1;
      withConfig(usageMinuteStep)();
    }
    if (countingSince !== null) scheduleMinute();
    // The minute just counted must not be counted again from an older save.
    void saveRunState();
  }

  function every(periodMs: number, atOnce: boolean, work: () => void): void {
    if (atOnce) work();
    registeredTimers.push(setInterval(work, periodMs));
  }

  function withConfig(flow: (ctx: FlowContext, config: ClientConfig) => Promise<unknown>): () => void {
    return () => {
      const config = current.config;
      if (config) void run(() => flow(ctx, config));
    };
  }

  const syncAndFlush = (withHeartbeat: boolean) => () => {
    takeHostIncidents();
    withConfig(syncState)();
    withConfig(flushQueues)();
    // While the push is live the poll carries the heartbeat.
    if (withHeartbeat && !pushLive) withConfig(sendHeartbeat)();
  };

  // The guardian's controls and the answer to a time request in one call; a
  // grant synchronises at once so that its bonus lifts a limit lock now.
  async function pollControls(ctx: FlowContext, config: ClientConfig): Promise<void> {
    if (await pollService(ctx, config, pushLive)) await syncState(ctx, config);
  }

  /** The poll every 10 s, or every 60 s while the push is live; at once when asked. */
  function restartPoll(atOnce: boolean): void {
    if (pollTimer !== undefined) clearInterval(pollTimer);
    if (atOnce) withConfig(pollControls)();
    pollTimer = setInterval(withConfig(pollControls), pushLive ? PUSHED_POLL_PERIOD_MS : CONTROL_POLL_PERIOD_MS);
  }

  const pushHandlers: PushHandlers = {
    // The push says only that something changed: the poll and the state say what.
    changed() {
      if (pushPollTimer !== undefined || disposed) return;
      const wait = Math.max(0, pushPolledAt + PUSH_POLL_GAP_MS - trusted.monoMs());
      pushPollTimer = setTimeout(() => {
        pushPollTimer = undefined;
        pushPolledAt = trusted.monoMs();
        withConfig(pollControls)();
        withConfig(syncState)();
      }, wait);
    },
    // Joined again, or lost: either way a change may have been missed meanwhile.
    liveChanged(live) {
      pushLive = live;
      if (timersRunning && !disposed) restartPoll(true);
    },
  };

  function startPush(): void {
    if (push !== null || !deps.push) return;
    try {
      push = deps.push(pushHandlers);
    } catch (error) {
      void access.appendLog("The service's push could not be set up; polling instead.", { error: errorText(error) });
    }
  }

  // The 5 s re-assertion exists only while the lock is on, its first run 5 s
  // after the lock came on; an unlocked client is not woken for it.
  function followLock(): void {
    const locked = isLocked(current);
    if (locked && lockTimer === undefined) {
      lockTimer = setInterval(() => {
        if (isLocked(current)) void invokeQuietly("set_system_lock_mode", { locked: true });
      }, LOCK_REASSERT_PERIOD_MS);
    } else if (!locked && lockTimer !== undefined) {
      clearInterval(lockTimer);
      lockTimer = undefined;
    }
  }

  function startTimers(): void {
    if (timersRunning || disposed) return;
    timersRunning = true;
    every(SYNC_PERIOD_MS, true, syncAndFlush(true));
    startPush();
    restartPoll(true);
    every(SAMPLE_PERIOD_MS, false, () => {
      withConfig(activitySampleStep)();
      withConfig((c, config) => programGroupStep(c, config, groupTracker))();
    });
    followCounting(current);
  }

  function becomeRegistered(config: ClientConfig): void {
    if (current.config) return;
    update(() => ({ config }));
    startTimers();
  }

  function runState(exitApproved: boolean): RunState {
    settleUsage();
    const nowMs = trusted.now().getTime();
    const config = current.config;
    const ending = sessionEnd !== null && trusted.monoMs() - sessionEnd.atMs < SESSION_END_MS ? sessionEnd.reason : null;
    return {
      lastAliveAt: new Date(nowMs).toISOString(),
      lastServiceAt: lastServiceAtMs === null ? null : new Date(lastServiceAtMs).toISOString(),
      exitApproved,
      endedBy: ending,
      systemZone,
      offlineSince: offlineSinceMs === null ? null : new Date(offlineSinceMs).toISOString(),
      offlineMinutes,
      partialMinute: config ? { pcId: config.pcId, day: currentDay, countedMs: Math.min(countedMs, USAGE_PERIOD_MS - 1) } : null,
      groupUsage: config && current.groupUsage.pcId === config.pcId ? current.groupUsage : null,
      learnedPrograms: current.learnedPrograms,
      lostRegistration,
    };
  }

  // Best effort: the record only feeds reports and the partial minute at the next start.
  function saveRunState(exitApproved = false): Promise<void> {
    if (current.loading) return Promise.resolve();
    return access.writeJson("run_state.json", runState(exitApproved)).catch(() => undefined);
  }

  function reportConfigProblem(read: { value: unknown; error: string | null }, enrolled: boolean): void {
    const problem = read.error ?? (read.value === null ? null : configProblem(read.value));
    if (enrolled && current.config === null && lostRegistration === null) {
      report(
        "REGISTRATION_MISSING",
        "Installed PC has no valid registration; it stays locked until a guardian registers it.",
        read.error !== null
          ? { config: "unreadable", error: read.error }
          : { config: read.value === null ? "missing" : "invalid", ...(problem === null ? {} : { problem }) },
      );
    } else if (problem !== null) {
      reportDropped(ctx, "config.json", [], problem);
    }
  }

  /** The latest service time an earlier run knew: the clock is not believed behind it. */
  function applyClockFloor(previous: Partial<RunState>, cachedSyncedAt: unknown): void {
    const floors = [msOf(previous.lastServiceAt), msOf(cachedSyncedAt)].filter((ms): ms is number => ms !== null);
    if (floors.length > 0) {
      lastServiceAtMs = Math.max(...floors);
      trusted.atLeast(lastServiceAtMs);
    }
  }

  /**
   * The watchdog's record of ends, which the child cannot edit: each unapproved end and each forced
   * log-off. The page's own note that the session was ending explains the last end, which is then
   * still reported, with the reason beside it.
   */
  function reportServiceEnds(ends: ClientEnd[], endedBy: RunState["endedBy"] | undefined): void {
    const iso = (unixSeconds: number) => new Date(unixSeconds * 1000).toISOString();
    ends.forEach((end, i) => {
      if (!end.approved) {
        report("CLIENT_ENDED_WITHOUT_APPROVAL", "Client ended without an approved exit.", {
          lastAliveAt: iso(end.lastAliveAt),
          goneSeconds: end.goneSeconds,
          recordedBy: "watchdog",
          ...(endedBy && i === ends.length - 1 ? { sessionEnding: endedBy } : {}),
        });
      }
      if (typeof end.loggedOffAt === "number") {
        report("SESSION_LOGGED_OFF_WITHOUT_CLIENT", "Session logged off: no live client reported.", {
          loggedOffAt: iso(end.loggedOffAt),
          lastAliveAt: iso(end.lastAliveAt),
        });
      }
    });
  }

  /** What the previous run left: how it ended, a zone changed meanwhile, an unfinished offline period. */
  function resumeFrom(record: Partial<RunState>, serviceEnds: ClientEnd[] | null): void {
    const now = trusted.now().getTime();
    const lastAlive = msOf(record.lastAliveAt);
    // The watchdog's record is the evidence where it answers; the page's own file only where it does
    // not, and there a shut down or log off is the session's end, not the child's.
    if (serviceEnds !== null) {
      reportServiceEnds(serviceEnds, record.endedBy);
    } else if (lastAlive !== null && record.exitApproved !== true && !record.endedBy) {
      report("CLIENT_ENDED_WITHOUT_APPROVAL", "Client ended without an approved exit.", {
        lastAliveAt: new Date(lastAlive).toISOString(),
        goneSeconds: seconds(now - lastAlive),
      });
    }
    if (record.systemZone !== undefined && record.systemZone !== systemZone) {
      report("TIME_ZONE_CHANGED", "System time zone changed.", { from: record.systemZone, to: systemZone });
    }
    const offlineSince = msOf(record.offlineSince);
    if (offlineSince !== null) {
      offlineSinceMs = offlineSince;
      offlineMinutes = record.offlineMinutes ?? 0;
    }
    // The partial minute of this PC and day goes on from where it was saved.
    const partial = record.partialMinute;
    if (partial && current.config && partial.pcId === current.config.pcId && partial.day === currentDay) {
      countedMs = partial.countedMs;
      if (countingSince !== null) scheduleMinute();
    }
    // So are the groups' seconds, with those not yet reported.
    const groups = record.groupUsage;
    if (groups && current.config && groups.pcId === current.config.pcId && groups.day === currentDay) {
      update(() => ({ groupUsage: groups }));
    }
    if (record.learnedPrograms) {
      const learned = record.learnedPrograms;
      update(() => ({ learnedPrograms: learned }));
    }
  }

  /**
   * What the watchdog saw while no client could report it (a safe boot, another account at the
   * console). The watchdog hands each out once, so nothing the child can edit decides what is sent.
   */
  function reportServiceEvents(events: unknown): void {
    if (!Array.isArray(events)) return;
    for (const event of events) {
      if (!isRecord(event) || typeof event.type !== "string" || typeof event.at !== "number") continue;
      const message = SERVICE_EVENT_MESSAGES[event.type];
      if (message === undefined) continue;
      const metadata: Record<string, unknown> = { at: new Date(event.at * 1000).toISOString() };
      if (typeof event.account === "string") metadata.account = event.account;
      report(event.type, message, metadata);
    }
  }

  async function load(): Promise<void> {
    const [configRead, cacheRead, previousRead, enrolment, serviceRecord, hardware] = await Promise.all([
      access.readJsonChecked("config.json"),
      access.readJsonChecked("policy_cache.json"),
      access.readJsonChecked("run_state.json"),
      host.invoke("get_enrolment_state").catch(() => null),
      host.invoke("get_run_record").catch(() => null),
      host.invoke("get_hardware_id").catch(() => null),
    ]);
    if (disposed) return;
    hardwareId = hardwareIdOf(hardware);
    const previous = restoreRunState(previousRead.value);
    let config = restoreConfig(configRead.value);
    // A registration the service refused before is not used again.
    const lost = previous.record.lostRegistration ?? null;
    if (config && lost && lost.pcId === config.pcId) {
      lostRegistration = lost;
      config = null;
    }
    const cached = restoreCachedState(cacheRead.value);
    const usable = cached !== null && "state" in cached ? cached.state : null;
    const policyProblem = cacheRead.error ?? (cached !== null && "unusable" in cached ? cached.unusable : null);
    const enrolled = enrolment?.enrolled === true;
    applyClockFloor(previous.record, usable?.syncedAt);
    update(() => ({
      config,
      enrolled,
      loading: false,
      clock: trusted.now(),
      policyProblem,
      ...(lostRegistration ? { errorText: REGISTRATION_LOST_TEXT } : {}),
      ...(usable ? { state: usable } : {}),
    }));
    resumeFrom(previous.record, Array.isArray(serviceRecord?.ends) ? serviceRecord.ends : null);
    reportServiceEvents(serviceRecord?.events);
    if (policyProblem !== null) {
      report("POLICY_CACHE_UNREADABLE", "Policy cache file could not be read.", { error: policyProblem });
    }
    reportDropped(ctx, "policy_cache.json", cached?.dropped ?? []);
    reportDropped(ctx, "run_state.json", previous.dropped, previousRead.error ?? undefined);
    reportConfigProblem(configRead, enrolled);
    void saveRunState();
    takeHostIncidents();
    if (config) startTimers();
  }

  /**
   * The host keeps its incidents until they are confirmed: only once each is
   * reported or queued, so a page that dies on the way gets them again (under
   * the same request ids). One round at a time.
   */
  function takeHostIncidents(): void {
    if (takingIncidents || disposed) return;
    takingIncidents = true;
    host
      .invoke("take_host_incidents")
      .then(
        async (value) => {
          const { incidents, dropped, ids } = checkedIncidents(value);
          for (const entry of incidents) {
            const { id: _id, ...incident } = entry;
            await logPolicyEvent(ctx, "HOST_INCIDENT", "The host reported an incident.", incident, requestIdOf(entry));
          }
          reportDropped(ctx, "take_host_incidents", dropped);
          if (ids.length > 0) await host.invoke("confirm_host_incidents", { ids });
        },
        // An older host does not know the command.
        () => undefined,
      )
      // A report that could not be kept leaves the host's list as it is, for the next round.
      .catch((error: unknown) => reportStopped(error))
      .finally(() => {
        takingIncidents = false;
      });
  }

  /**
   * Whatever failed, the page ends locked: the host is told at once (the
   * state below may be what failed), the failure is logged and reported, and
   * the lock screen says so until the page runs again.
   */
  function fail(error: unknown): void {
    const text = errorText(error);
    void invokeQuietly("set_system_lock_mode", { locked: true });
    void access.appendLog("Interface failure; the PC stays locked.", { error: text }).catch(() => undefined);
    try {
      if (current.fault === null) {
        update(() => ({ fault: text }));
        report("CLIENT_FAULT", "Interface failure; the PC stays locked.", { error: text });
      }
    } catch {
      // The lock was asked for above; nothing more can be done here.
    }
  }

  const SESSION_STATES: Record<string, boolean> = { locked: false, disconnected: false, unlocked: true, connected: true };

  /** The Windows session locked or taken from the console: no minute is counted until it is back. */
  function onSessionChanged(payload: unknown): void {
    const state = isRecord(payload) ? payload.state : undefined;
    if (typeof state !== "string" || !Object.hasOwn(SESSION_STATES, state)) return;
    const active = SESSION_STATES[state] as boolean;
    if (active !== current.sessionActive) update(() => ({ sessionActive: active }));
    if (active) reassert();
  }

  function onPowerChanged(payload: unknown): void {
    const state = isRecord(payload) ? payload.state : undefined;
    if (state === "suspend") {
      update(() => ({ suspended: true }));
      void saveRunState();
    } else if (state === "resume") {
      update(() => ({ suspended: false }));
      reassert();
      // The time asleep is not believed from the wall clock: the service's time is asked for at once.
      syncAndFlush(false)();
      withConfig(pollControls)();
    }
  }

  /** The decision taken again now and the lock mode sent whether or not it changed. */
  function reassert(): void {
    sentLockTrigger = "";
    update(() => ({ clock: trusted.now() }));
  }

  function onSessionEnding(payload: unknown): void {
    const reason = isRecord(payload) ? payload.reason : undefined;
    if (reason !== "shutdown" && reason !== "logoff") return;
    sessionEnd = { reason, atMs: trusted.monoMs() };
    void saveRunState();
  }

  async function exitApproved(): Promise<void> {
    await saveRunState(true);
    await host.invoke("approved_exit");
  }

  return {
    getState: () => current,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    async start() {
      if (started) return;
      started = true;
      clockTimer = setInterval(() => {
        watchSystemZone();
        update(() => ({ clock: trusted.now() }));
        // The tick also saves the run state, with the partial minute: a
        // reload or a killed client goes on counting from here.
        void saveRunState();
      }, CLOCK_PERIOD_MS);
      // A load that does not end leaves no doubt unlocked: the PC is locked
      // until the files are read, and the decision is sent again after that.
      loadTimer = setTimeout(() => {
        if (!current.loading || disposed) return;
        sentLockTrigger = "load overdue";
        void invokeQuietly("set_system_lock_mode", { locked: true });
      }, LOAD_LIMIT_MS);
      void run(() =>
        host.invoke("ensure_windows_autostart").catch((error: unknown) =>
          access.appendLog("Windows Run key autostart setup failed.", { error: errorText(error) }),
        ),
      );
      unlisteners.push(host.listen("request-exit-auth", () => update(() => ({ exitRequested: true }))));
      unlisteners.push(host.listen("request-sync", syncAndFlush(false)));
      unlisteners.push(host.listen("session-changed", onSessionChanged));
      unlisteners.push(host.listen("power-changed", onPowerChanged));
      unlisteners.push(host.listen("session-ending", onSessionEnding));
      try {
        await load();
      } catch (error) {
        fail(error);
      } finally {
        if (loadTimer !== undefined) clearTimeout(loadTimer);
      }
    },
    dispose() {
      disposed = true;
      for (const timer of [clockTimer, lockTimer, loweredTimer]) if (timer !== undefined) clearInterval(timer);
      if (loadTimer !== undefined) clearTimeout(loadTimer);
      if (minuteTimer !== undefined) clearTimeout(minuteTimer);
      for (const timer of registeredTimers.splice(0)) clearInterval(timer);
      if (pollTimer !== undefined) clearInterval(pollTimer);
      if (pushPollTimer !== undefined) clearTimeout(pushPollTimer);
      push?.close();
      for (const unlisten of unlisteners.splice(0)) unlisten();
      timersRunning = false;
    },
    registerPc(pcName, code) {
      if (current.config) return Promise.resolve();
      return run(async () => {
        const config = await registerPc(ctx, pcName.trim(), code.trim().toUpperCase());
        if (config) becomeRegistered(config);
      });
    },
    toggleChecklistItem(item, completed) {
      const config = current.config;
      if (!config) return Promise.resolve();
      return run(() => toggleChecklistItem(ctx, config, item, completed));
    },
    pause: () => update(() => ({ paused: true })),
    resume: () => update(() => ({ paused: false })),
    requestExit: () => update(() => ({ exitRequested: true })),
    cancelExit: () => update(() => ({ exitRequested: false })),
    async submitExitAuth(email, password) {
      try {
        const outcome = await authenticateExit(ctx, email, password);
        if (outcome === "approved") await exitApproved();
        return outcome;
      } catch (error) {
        reportStopped(error);
        return "stopped";
      }
    },
    logPolicyEvent: (eventType, message, metadata = {}) => run(() => logPolicyEvent(ctx, eventType, message, metadata)),
    approveExit: () => run(exitApproved),
    closeWarning: () => update(() => ({ warningOpen: false })),
    logout: () => invokeQuietly("system_logout"),
    shutdown: () => invokeQuietly("system_shutdown"),
    startWindowDrag: () => invokeQuietly("start_window_drag"),
    syncNow: syncAndFlush(false),
    openTimeRequest: () => {
      if (current.config && current.timeRequest?.status !== "pending") {
        update(() => ({ timeRequestDialogOpen: true, timeRequestError: "" }));
      }
    },
    closeTimeRequest: () => update(() => ({ timeRequestDialogOpen: false })),
    requestTime(minutes, message) {
      const config = current.config;
      // The amounts are the dialog's; anything else never leaves the PC.
      if (!config || current.timeRequest?.status === "pending" || !(TIME_REQUEST_MINUTES as readonly number[]).includes(minutes)) {
        return Promise.resolve();
      }
      return run(() => requestTime(ctx, config, minutes, message));
    },
    dismissTimeRequestAnswer: () => {
      if (current.timeRequest && current.timeRequest.status !== "pending") update(() => ({ timeRequest: null }));
    },
    useAlwaysAllowed: () => {
      if (!current.alwaysAllowedLowered && mayLower(current)) update(() => ({ alwaysAllowedLowered: true }));
    },
    fail,
  };
}
