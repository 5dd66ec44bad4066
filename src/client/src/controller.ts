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
 * Operations never reject: a flow stopped by a host failure is passed to `onFlowStopped`.
 * React binds to it through `useControllerState` (useController.ts).
 */
import { isRecord, restoreCachedState, restoreConfig, withUsageOf, type ClientConfig } from "./clientState";
import { decide, initialControllerState, timeZoneOf, type ControllerState } from "./controllerState";
import type { FlowContext, StateChange } from "./flows/context";
import { activitySampleStep } from "./flows/activity";
import { toggleChecklistItem } from "./flows/checklist";
import { authenticateExit, type ExitAuthOutcome } from "./flows/exitAuth";
import { logPolicyEvent } from "./flows/policyEvent";
import { flushQueues } from "./flows/queueFlush";
import { registerPc } from "./flows/registration";
import { pollTimeRequest, requestTime, TIME_REQUEST_MINUTES } from "./flows/timeRequest";
import { pollControlState, sendHeartbeat, syncState } from "./flows/sync";
import { usageMinuteStep } from "./flows/usage";
import type { Host, HostCommand, InvokeArgs, Unlisten } from "./host";
import { createHostAccess } from "./hostAccess";
import { dateKey, type ChecklistItem } from "./policy";
import { createQueueStore } from "./queues";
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
}

const CLOCK_PERIOD_MS = 15_000;
const SYNC_PERIOD_MS = 60_000;
const CONTROL_POLL_PERIOD_MS = 10_000;
const USAGE_PERIOD_MS = 60_000;
const SAMPLE_PERIOD_MS = 10_000;
const LOCK_REASSERT_PERIOD_MS = 5_000;
const RUN_STATE_PERIOD_MS = 60_000;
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
  if (s.config === null) return s.enrolled && !s.loading;
  return s.paused || !s.decision.allowed;
}

/** Registration, enrolment, "allowed" and paused: a change of any of them re-sends the lock mode. */
function lockTrigger(s: ControllerState): string {
  return `${s.config !== null}|${isLocked(s)}|${s.decision.allowed}|${s.paused}`;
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
    : { ...next, warningKey: key, warningOpen: true, warningMinutes: decision.remainingMinutes };
}

interface RunState {
  lastAliveAt: string;
  lastServiceAt: string | null;
  exitApproved: boolean;
  systemZone: string;
  offlineSince: string | null;
  offlineMinutes: number;
  /** The time of the newest watchdog event already reported (unix seconds). */
  serviceEventsUpTo: number;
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
  let runStateTimer: ReturnType<typeof setInterval> | undefined;
  let lockTimer: ReturnType<typeof setInterval> | undefined;
  const registeredTimers: Array<ReturnType<typeof setInterval>> = [];
  const unlisteners: Unlisten[] = [];
  let started = false;
  let timersRunning = false;
  let disposed = false;
  // After a start the open request, if any, is looked up once; later only while one is open.
  let requestLookedUp = false;

  // Usage: allowed, unpaused milliseconds add up across every stop and start;
  // a minute is counted at each full 60 s of them.
  let countedMs = 0;
  let countingSince: number | null = null;
  let minuteTimer: ReturnType<typeof setTimeout> | undefined;

  // Service contact, for the offline-period report and the clock floor of the next start.
  let offlineSinceMs: number | null = null;
  let offlineMinutes = 0;
  let serviceEventsUpTo = 0;
  let lastServiceAtMs: number | null = null;
  let systemZone = source.systemZone();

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
      try {
        return await deps.service().call(name, params);
      } catch (error) {
        return { data: null, error: { message: errorText(error) } };
      }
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
    snapshot: () => current,
    update,
  };

  function update(change: (s: ControllerState) => StateChange): void {
    const before = current;
    const patch = change(before);
    let next: ControllerState = { ...before, ...patch };
    let newDay = false;
    if (next.state !== before.state || next.clock !== before.clock) {
      next.timeZone = timeZoneOf(next.state);
      const day = dateKey(next.clock, next.timeZone);
      newDay = day !== currentDay;
      currentDay = day;
      next.state = withUsageOf(next.state, day, next.config?.pcId ?? "");
      next.decision = decide(next.state, next.clock);
    }
    next = withWarning(next);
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
    if (started && trigger !== sentLockTrigger) {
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
    if (started) followLock();
  }

  function counting(s: ControllerState): boolean {
    return timersRunning && s.config !== null && s.decision.allowed && !s.paused;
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
    withConfig(syncState)();
    withConfig(flushQueues)();
    if (withHeartbeat) withConfig(sendHeartbeat)();
  };

  // The guardian's controls, then the answer to an open time request; a grant
  // synchronises at once so that its bonus lifts a limit lock now.
  async function pollControls(ctx: FlowContext, config: ClientConfig): Promise<void> {
    await pollControlState(ctx, config);
    if (requestLookedUp && current.timeRequest?.status !== "pending") return;
    requestLookedUp = true;
    if (await pollTimeRequest(ctx, config)) await syncState(ctx, config);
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
    every(CONTROL_POLL_PERIOD_MS, true, withConfig(pollControls));
    every(SAMPLE_PERIOD_MS, false, withConfig(activitySampleStep));
    followCounting(current);
  }

  function becomeRegistered(config: ClientConfig): void {
    if (current.config) return;
    update(() => ({ config }));
    startTimers();
  }

  function runState(exitApproved: boolean): RunState {
    return {
      lastAliveAt: trusted.now().toISOString(),
      lastServiceAt: lastServiceAtMs === null ? null : new Date(lastServiceAtMs).toISOString(),
      exitApproved,
      systemZone,
      offlineSince: offlineSinceMs === null ? null : new Date(offlineSinceMs).toISOString(),
      offlineMinutes,
      serviceEventsUpTo,
    };
  }

  // Best effort: the record only feeds reports at the next start.
  function saveRunState(exitApproved = false): Promise<void> {
    return access.writeJson("run_state.json", runState(exitApproved)).catch(() => undefined);
  }

  function configProblem(read: { value: unknown; error: string | null }): Record<string, unknown> {
    if (read.error !== null) return { config: "unreadable", error: read.error };
    return { config: read.value === null ? "missing" : "invalid" };
  }

  /** The latest service time an earlier run knew: the clock is not believed behind it. */
  function applyClockFloor(previous: unknown, cachedSyncedAt: unknown): void {
    const record = isRecord(previous) ? previous : {};
    const floors = [msOf(record.lastServiceAt), msOf(cachedSyncedAt)].filter((ms): ms is number => ms !== null);
    if (floors.length > 0) {
      lastServiceAtMs = Math.max(...floors);
      trusted.atLeast(lastServiceAtMs);
    }
  }

  /** What the previous run left: a run that ended unapproved, a zone changed meanwhile, an unfinished offline period. */
  function resumeFrom(previous: unknown): void {
    const record = isRecord(previous) ? previous : {};
    const now = trusted.now().getTime();
    const lastAlive = msOf(record.lastAliveAt);
    if (lastAlive !== null && record.exitApproved !== true) {
      report("CLIENT_ENDED_WITHOUT_APPROVAL", "Client ended without an approved exit.", {
        lastAliveAt: new Date(lastAlive).toISOString(),
        goneSeconds: seconds(now - lastAlive),
      });
    }
    if (typeof record.systemZone === "string" && record.systemZone !== systemZone) {
      report("TIME_ZONE_CHANGED", "System time zone changed.", { from: record.systemZone, to: systemZone });
    }
    const offlineSince = msOf(record.offlineSince);
    if (offlineSince !== null) {
      offlineSinceMs = offlineSince;
      offlineMinutes = typeof record.offlineMinutes === "number" && record.offlineMinutes > 0 ? record.offlineMinutes : 0;
    }
  }

  /** The watchdog's queue, newer than what an earlier run reported; a lost record reports them again rather than never. */
  function reportServiceEvents(previous: unknown, events: unknown): void {
    const record = isRecord(previous) ? previous : {};
    const upTo = typeof record.serviceEventsUpTo === "number" ? record.serviceEventsUpTo : 0;
    serviceEventsUpTo = upTo;
    if (!Array.isArray(events)) return;
    for (const event of events) {
      if (!isRecord(event) || typeof event.type !== "string" || typeof event.at !== "number") continue;
      const message = SERVICE_EVENT_MESSAGES[event.type];
      if (message === undefined || event.at <= upTo) continue;
      const metadata: Record<string, unknown> = { at: new Date(event.at * 1000).toISOString() };
      if (typeof event.account === "string") metadata.account = event.account;
      report(event.type, message, metadata);
      serviceEventsUpTo = Math.max(serviceEventsUpTo, event.at);
    }
  }

  async function load(): Promise<void> {
    const [configRead, cacheRead, previous, enrolment, serviceEvents] = await Promise.all([
      access.readJsonChecked("config.json"),
      access.readJsonChecked("policy_cache.json"),
      access.readJson("run_state.json", null),
      host.invoke("get_enrolment_state").catch(() => null),
      host.invoke("read_service_events").catch(() => null),
    ]);
    if (disposed) return;
    const config = restoreConfig(configRead.value);
    const cached = restoreCachedState(cacheRead.value, startedAt);
    const enrolled = enrolment?.enrolled === true;
    applyClockFloor(previous, cached?.syncedAt);
    update(() => ({ config, enrolled, loading: false, clock: trusted.now(), ...(cached ? { state: cached } : {}) }));
    resumeFrom(previous);
    reportServiceEvents(previous, serviceEvents);
    if (cacheRead.error !== null || (cacheRead.value !== null && !cached)) {
      report("POLICY_CACHE_UNREADABLE", "Policy cache file could not be read.", {
        error: cacheRead.error ?? "not an object",
      });
    }
    if (enrolled && !config) {
      report(
        "REGISTRATION_MISSING",
        "Installed PC has no valid registration; it stays locked until a guardian registers it.",
        configProblem(configRead),
      );
    }
    void saveRunState();
    runStateTimer = setInterval(() => void saveRunState(), RUN_STATE_PERIOD_MS);
    if (config) startTimers();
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
      }, CLOCK_PERIOD_MS);
      sentLockTrigger = lockTrigger(current);
      followLock();
      void invokeQuietly("set_system_lock_mode", { locked: false });
      void run(() =>
        host.invoke("ensure_windows_autostart").catch((error: unknown) =>
          access.appendLog("Windows Run key autostart setup failed.", { error: errorText(error) }),
        ),
      );
      unlisteners.push(host.listen("request-exit-auth", () => update(() => ({ exitRequested: true }))));
      unlisteners.push(host.listen("request-sync", syncAndFlush(false)));
      await load();
    },
    dispose() {
      disposed = true;
      for (const timer of [clockTimer, runStateTimer, lockTimer]) if (timer !== undefined) clearInterval(timer);
      if (minuteTimer !== undefined) clearTimeout(minuteTimer);
      for (const timer of registeredTimers.splice(0)) clearInterval(timer);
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
  };
}
