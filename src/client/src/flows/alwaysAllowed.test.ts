import { afterEach, describe, expect, it, vi } from "vitest";
import type { ClientState } from "../clientState";
import { dateKey, type ProgramGroup } from "../policy";
import { eventsOf } from "../testing/events";
import { fail } from "../testing/fakeService";
import { at, harness, policyState, type Harness } from "../testing/harness";
import { LOCK_BACK_REPORTS_PER_DAY } from "./alwaysAllowed";

// The harness's day on the test's clock.
const TODAY = dateKey(at(10));
const WEEKDAY = at(10).getDay();
const school: ProgramGroup = { id: "g-school", name: "학교", mode: "always", limits: [], members: [{ kind: "program", value: "school.exe" }] };
const games: ProgramGroup = {
  id: "g-games",
  name: "게임",
  mode: "limit",
  limits: [{ weekday: WEEKDAY, daily_limit_minutes: 60 }],
  members: [{ kind: "program", value: "minecraft.exe" }],
};

// The day's 120 minutes are used up; the group "게임" still has time of its own.
function usedUp(over: Partial<ClientState> = {}): ClientState {
  return policyState({
    usageDaily: { pc_id: "pc-1", usage_date: TODAY, used_minutes: 120 },
    programGroups: [school, games],
    ...over,
  });
}

function inFront(h: Harness, processName: string, extra: Record<string, unknown> = {}) {
  h.host.activeWindow = { processName, windowTitle: processName, url: null, domain: null, processId: 4242, ...extra };
}

const locked = (h: Harness) => h.host.callsOf("set_system_lock_mode").at(-1)?.locked;
const lowered = (h: Harness) => h.controller.getState().alwaysAllowedLowered;

async function loweredFor(processName: string, over: Partial<ClientState> = {}): Promise<Harness> {
  const h = harness({ cache: usedUp(over) });
  inFront(h, processName);
  await h.start();
  expect(locked(h)).toBe(true);
  h.controller.useAlwaysAllowed();
  await h.advance(0);
  return h;
}

afterEach(() => {
  vi.useRealTimers();
});

describe("the lock lowered for always-allowed programs", () => {
  it("stays lowered for the always-allowed program, counting its seconds and never the day's", async () => {
    const h = await loweredFor("school.exe");
    expect(locked(h)).toBe(false);
    await h.advance(60_000);
    expect(lowered(h)).toBe(true);
    expect(locked(h)).toBe(false);
    expect(h.controller.getState().groupUsage.used[school.id]).toBeGreaterThanOrEqual(40);
    expect(h.service.callsOf("client_increment_usage_daily")).toEqual([]);
    expect(h.controller.getState().state.usageDaily.used_minutes).toBe(120);
  });

  it("a game brought to the front puts the lock back within one check, and it is reported", async () => {
    const h = await loweredFor("school.exe");
    await h.advance(3_000);
    // Even a group with minutes of its own left: the day's limit is used up.
    inFront(h, "minecraft.exe");
    await h.advance(1_000);
    expect(lowered(h)).toBe(false);
    expect(locked(h)).toBe(true);
    expect(eventsOf(h, "ALWAYS_ALLOWED_LOCK_BACK").map((e) => e.metadata)).toEqual([{ reason: "OTHER_PROGRAM", program: "minecraft.exe" }]);
    expect(h.controller.getState().groupUsage.used[games.id] ?? 0).toBe(0);
  });

  it("a game renamed to the always-allowed name is not let through", async () => {
    const h = await loweredFor("school.exe");
    inFront(h, "school.exe", { originalName: "Terraria.exe" });
    await h.advance(1_000);
    expect(locked(h)).toBe(true);
    expect(eventsOf(h, "ALWAYS_ALLOWED_LOCK_BACK").map((e) => e.metadata)).toEqual([
      { reason: "RENAMED_PROGRAM", program: "school.exe", originalName: "Terraria.exe" },
    ]);
  });

  it("the desktop shell keeps it lowered, so the child can switch to the program", async () => {
    const h = await loweredFor("explorer.exe");
    inFront(h, "explorer.exe", { originalName: "EXPLORER.EXE" });
    await h.advance(5_000);
    expect(locked(h)).toBe(false);
  });

  it("a probe that cannot be read locks", async () => {
    const h = await loweredFor("school.exe");
    h.host.failWhen((command) => (command === "get_active_window" ? "probe failed" : null));
    await h.advance(1_000);
    expect(locked(h)).toBe(true);
    expect(eventsOf(h, "ALWAYS_ALLOWED_LOCK_BACK").map((e) => e.metadata)).toEqual([{ reason: "PROBE_UNREADABLE", program: "unknown" }]);
  });

  it("a check held up by the page locks, since what ran meanwhile is not known", async () => {
    const h = await loweredFor("school.exe");
    await h.advance(2_000);
    // Time passes without the timers running, as for a page the system stopped.
    vi.setSystemTime(Date.now() + 30_000);
    await h.advance(1_000);
    expect(locked(h)).toBe(true);
  });

  it("a reload while lowered comes back locked", async () => {
    const first = await loweredFor("school.exe");
    expect(locked(first)).toBe(false);
    const files = ["config.json", "policy_cache.json", "run_state.json"].map((f) => [f, first.host.file(f)] as const);
    first.controller.dispose();

    const second = harness({ cache: usedUp(), now: new Date(Date.now()) });
    for (const [f, value] of files) if (value !== undefined) second.host.setFile(f, value);
    inFront(second, "school.exe");
    await second.start();
    expect(lowered(second)).toBe(false);
    expect(second.host.callsOf("set_system_lock_mode").map((c) => c.locked)).not.toContain(false);
    expect(locked(second)).toBe(true);
  });

  it("a forced lock, the end of the window or a pause puts it back at once", async () => {
    const forced = await loweredFor("school.exe");
    forced.service.on("get_client_state", () => ({ data: { ...usedUp({ pc: { forced_lock: true } }), syncedAt: new Date().toISOString() }, error: null }));
    forced.controller.syncNow();
    await forced.advance(0);
    expect(locked(forced)).toBe(true);

    const late = harness({ cache: usedUp(), now: at(17, 59, 50) });
    inFront(late, "school.exe");
    await late.start();
    late.controller.useAlwaysAllowed();
    await late.advance(0);
    expect(locked(late)).toBe(false);
    await late.advance(15_000);
    expect(locked(late)).toBe(true);

    const paused = await loweredFor("school.exe");
    paused.controller.pause();
    paused.controller.resume();
    await paused.advance(0);
    expect(locked(paused)).toBe(true);
  });

  it("is not offered while the day's limit is not what locks", async () => {
    for (const over of [{ pc: { forced_lock: true } }, { programGroups: [games] }, { schedules: [] }]) {
      const h = harness({ cache: usedUp(over) });
      inFront(h, "school.exe");
      await h.start();
      h.controller.useAlwaysAllowed();
      await h.advance(2_000);
      expect(lowered(h)).toBe(false);
      expect(h.host.callsOf("set_system_lock_mode").map((c) => c.locked)).not.toContain(false);
      h.controller.dispose();
      vi.useRealTimers();
    }
  });

  it("is not lowered on the stored copy alone, which the child may have edited offline", async () => {
    const h = harness({ cache: usedUp() });
    h.service.on("get_client_state", () => fail("TypeError: Failed to fetch"));
    inFront(h, "school.exe");
    await h.start();
    h.controller.useAlwaysAllowed();
    await h.advance(2_000);
    expect(lowered(h)).toBe(false);
    expect(h.host.callsOf("set_system_lock_mode").map((c) => c.locked)).not.toContain(false);
    // Once the service answers with the same rules, it may be.
    h.service.on("get_client_state", () => ({ data: { ...usedUp(), syncedAt: new Date().toISOString() }, error: null }));
    h.controller.syncNow();
    await h.advance(0);
    h.controller.useAlwaysAllowed();
    await h.advance(0);
    expect(locked(h)).toBe(false);
  });

  it("reports each program the lock came back for once a day, within a bound", async () => {
    const h = await loweredFor("school.exe");
    for (let i = 0; i < LOCK_BACK_REPORTS_PER_DAY + 5; i += 1) {
      inFront(h, i < 2 ? "minecraft.exe" : `game${i}.exe`);
      await h.advance(1_000);
      expect(locked(h)).toBe(true);
      inFront(h, "school.exe");
      h.controller.useAlwaysAllowed();
      await h.advance(0);
    }
    const programs = eventsOf(h, "ALWAYS_ALLOWED_LOCK_BACK").map((e) => (e.metadata as { program: string }).program);
    expect(new Set(programs).size).toBe(programs.length);
    expect(programs).toHaveLength(LOCK_BACK_REPORTS_PER_DAY);
    expect(programs[0]).toBe("minecraft.exe");
  });
});
