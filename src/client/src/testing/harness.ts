// A controller wired to the fake host and fake service under fake timers,
// with a small registered-PC fixture: Monday 2026-01-05, 120 minutes, 09:00-18:00.
import { vi } from "vitest";
import type { ClientConfig, ClientState } from "../clientState";
import { createController, type Controller, type ControllerDeps } from "../controller";
import { createFakeHost, type FakeHost } from "./fakeHost";
import { createFakeService, ok, type FakeService } from "./fakeService";
import type { ClockSource } from "../trustedClock";

export const CONFIG: ClientConfig = {
  pcId: "pc-1",
  guardianId: "guardian-1",
  pcName: "거실-PC",
  machineId: "machine-1",
  registeredAt: "2026-01-01T00:00:00.000Z",
};

export const at = (h: number, m = 0, s = 0) => new Date(2026, 0, 5, h, m, s);

export function policyState(overrides: Partial<ClientState> = {}): ClientState {
  return {
    success: true,
    schedules: [{ id: "mon", weekday: 1, enabled: true, daily_limit_minutes: 120 }],
    scheduleWindows: [{ schedule_id: "mon", start_time: "09:00:00", end_time: "18:00:00" }],
    bonusTimes: [],
    checklistItems: [{ id: "item-1", title: "숙제" }],
    checklistLogs: [],
    usageDaily: { pc_id: "pc-1", usage_date: "2026-01-05", used_minutes: 0 },
    programGroups: [],
    programUsage: [],
    syncedAt: "2026-01-05T00:00:00.000Z",
    ...overrides,
  };
}

/**
 * The PC's clock under the test's hand. True time is the fake timers' Date;
 * the wall clock is true time plus `skewMs` (what a child sets), monotonic
 * time moves with true time, and `zone` is the system's time zone.
 */
export interface FakeClock extends ClockSource {
  skewMs: number;
  zone: string;
}

export function fakeClock(): FakeClock {
  const clock: FakeClock = {
    skewMs: 0,
    zone: "Asia/Seoul",
    wallMs: () => Date.now() + clock.skewMs,
    monoMs: () => Date.now(),
    systemZone: () => clock.zone,
  };
  return clock;
}

export interface Harness {
  clock: FakeClock;
  host: FakeHost;
  service: FakeService;
  controller: Controller;
  stopped: unknown[];
  start(): Promise<void>;
  advance(ms: number): Promise<void>;
}

export interface HarnessOptions {
  now?: Date;
  config?: ClientConfig | null;
  cache?: ClientState | null;
  /** What get_client_state answers (stamped with the service's time); the cached state when not given. */
  served?: ClientState | null;
  /** Runs before the controller starts, e.g. to skew the wall clock. */
  clock?: (clock: FakeClock) => void;
  /** Whether Norvik's window has the focus; never, by default. */
  ownWindowInFront?: () => boolean;
  /** The service's push; none by default. */
  push?: ControllerDeps["push"];
}

export function harness(options: HarnessOptions = {}): Harness {
  vi.useFakeTimers();
  vi.setSystemTime(options.now ?? at(10));
  const host = createFakeHost();
  const service = createFakeService();
  const config = options.config === undefined ? CONFIG : options.config;
  const cache = options.cache === undefined ? policyState() : options.cache;
  if (config) host.setFile("config.json", config);
  if (cache) host.setFile("policy_cache.json", cache);
  const served = options.served === undefined ? cache : options.served;
  if (served) service.on("get_client_state", () => ok({ ...structuredClone(served), syncedAt: new Date().toISOString() }));
  const stopped: unknown[] = [];
  const clock = fakeClock();
  options.clock?.(clock);
  const controller = createController({
    host,
    service: () => service,
    onFlowStopped: (e) => stopped.push(e),
    clock,
    ownWindowInFront: options.ownWindowInFront ?? (() => false),
    ...(options.push ? { push: options.push } : {}),
  });
  return {
    clock,
    host,
    service,
    controller,
    stopped,
    async start() {
      await controller.start();
      await vi.advanceTimersByTimeAsync(0);
    },
    async advance(ms) {
      await vi.advanceTimersByTimeAsync(ms);
    },
  };
}
