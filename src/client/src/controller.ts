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
import { restoreCachedState, restoreConfig, type ClientConfig } from "./clientState";
import { decide, initialControllerState, type ControllerState } from "./controllerState";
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

export type { ControllerState } from "./controllerState";
export type { ExitAuthOutcome } from "./flows/exitAuth";

export interface ControllerDeps {
  host: Host;
  /** The service client, made on first use; it may throw (a refused key). */
  service: () => Service;
  /** Where flows that a host failure stopped are reported. */
  onFlowStopped?: (error: unknown) => void;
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

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function isLocked(s: ControllerState): boolean {
  return s.config !== null && (s.paused || !s.decision.allowed);
}

/** Registration, "allowed" and paused: a change of any of them re-sends the lock mode. */
function lockTrigger(s: ControllerState): string {
  return `${s.config !== null}|${s.decision.allowed}|${s.paused}`;
}

function withWarning(next: ControllerState): ControllerState {
  const { config, decision, paused, clock, state } = next;
  // Once use is no longer allowed the warning has nothing left to warn of; left
  // open it would sit over the lock screen.
  if (next.warningOpen && (!config || !decision.allowed)) return { ...next, warningOpen: false };
  if (!config || !decision.allowed || paused || decision.remainingMinutes !== 1) return next;
  const key = `${dateKey(clock)}:${state.usageDaily.used_minutes}:${decision.remainingMinutes}`;
  return key === next.warningKey
    ? next
    : { ...next, warningKey: key, warningOpen: true, warningMinutes: decision.remainingMinutes };
}

export function createController(deps: ControllerDeps): Controller {
  const { host } = deps;
  const access = createHostAccess(host);
  const queues = createQueueStore(access, {
    onSetAside: ({ file, movedTo, error }) =>
      void run(() =>
        logPolicyEvent(ctx, "QUEUE_FILE_SET_ASIDE", "Unreadable queue file set aside.", { file, movedTo, error }),
      ),
  });
  const startedAt = new Date();
  const listeners = new Set<() => void>();
  const reportStopped = deps.onFlowStopped ?? ((error: unknown) => console.error("[Norvik] flow stopped:", errorText(error)));

  let current = initialControllerState(startedAt);
  let sentLockTrigger = "";
  let clockTimer: ReturnType<typeof setInterval> | undefined;
  let usageTimer: ReturnType<typeof setInterval> | undefined;
  const registeredTimers: Array<ReturnType<typeof setInterval>> = [];
  const unlisteners: Unlisten[] = [];
  let started = false;
  let timersRunning = false;
  let disposed = false;
  // After a start the open request, if any, is looked up once; later only while one is open.
  let requestLookedUp = false;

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
    async signIn(email, password) {
      try {
        return await deps.service().signIn(email, password);
      } catch (error) {
        return { userId: null, error: { message: errorText(error) } };
      }
    },
    snapshot: () => current,
    update,
  };

  function update(change: (s: ControllerState) => StateChange): void {
    const before = current;
    const patch = change(before);
    let next: ControllerState = { ...before, ...patch };
    if (next.state !== before.state || next.clock !== before.clock) {
      next.decision = decide(next.state, next.clock);
    }
    next = withWarning(next);
    current = next;
    applyEffects(before, next);
    for (const listener of [...listeners]) listener();
  }

  function applyEffects(before: ControllerState, next: ControllerState): void {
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
    if (timersRunning && (before.decision.allowed !== next.decision.allowed || before.paused !== next.paused)) {
      restartUsageTimer();
    }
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

  function restartUsageTimer(): void {
    if (usageTimer !== undefined) clearInterval(usageTimer);
    usageTimer = setInterval(withConfig(usageMinuteStep), USAGE_PERIOD_MS);
  }

  function startTimers(): void {
    if (timersRunning || disposed) return;
    timersRunning = true;
    every(SYNC_PERIOD_MS, true, syncAndFlush(true));
    every(CONTROL_POLL_PERIOD_MS, true, withConfig(pollControls));
    restartUsageTimer();
    every(SAMPLE_PERIOD_MS, false, withConfig(activitySampleStep));
    every(LOCK_REASSERT_PERIOD_MS, false, () => {
      if (isLocked(current)) void invokeQuietly("set_system_lock_mode", { locked: true });
    });
  }

  function becomeRegistered(config: ClientConfig): void {
    if (current.config) return;
    update(() => ({ config }));
    startTimers();
  }

  async function load(): Promise<void> {
    const [storedConfig, storedState] = await Promise.all([
      access.readJson("config.json", null),
      access.readJson("policy_cache.json", null),
    ]);
    if (disposed) return;
    const config = restoreConfig(storedConfig);
    const cached = restoreCachedState(storedState, startedAt);
    update(() => ({ config, loading: false, ...(cached ? { state: cached } : {}) }));
    if (config) startTimers();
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
      clockTimer = setInterval(() => update(() => ({ clock: new Date() })), CLOCK_PERIOD_MS);
      sentLockTrigger = lockTrigger(current);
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
      if (clockTimer !== undefined) clearInterval(clockTimer);
      if (usageTimer !== undefined) clearInterval(usageTimer);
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
        if (outcome === "approved") await host.invoke("approved_exit");
        return outcome;
      } catch (error) {
        reportStopped(error);
        return "stopped";
      }
    },
    logPolicyEvent: (eventType, message, metadata = {}) => run(() => logPolicyEvent(ctx, eventType, message, metadata)),
    approveExit: () => run(() => host.invoke("approved_exit")),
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
