import { afterEach, describe, expect, it, vi } from "vitest";
import { createController } from "./controller";
import { at, CONFIG, harness, policyState } from "./testing/harness";
import { fail, ok } from "./testing/fakeService";

/** Any request id: each report makes its own. */
const ANY_ID: unknown = expect.any(String);

afterEach(() => {
  vi.useRealTimers();
});

const lockCalls = (h: ReturnType<typeof harness>) => h.host.callsOf("set_system_lock_mode").map((a) => a.locked);

describe("start-up", () => {
  it("first start with no files: setup state, lock off once, only the clock runs", async () => {
    const h = harness({ config: null, cache: null });
    expect(h.controller.getState().loading).toBe(true);
    await h.start();
    const s = h.controller.getState();
    expect(s.loading).toBe(false);
    expect(s.config).toBeNull();
    expect(s.decision.reason).toBe("NO_POLICY");
    expect(s.state.usageDaily).toEqual({ pc_id: "", usage_date: "2026-01-05", used_minutes: 0 });
    expect(h.host.callsOf("ensure_windows_autostart")).toHaveLength(1);

    await h.advance(5 * 60_000);
    expect(lockCalls(h)).toEqual([false]);
    expect(h.service.calls).toEqual([]);
    expect(h.host.callsOf("get_active_window")).toEqual([]);
    expect(h.controller.getState().clock).toEqual(at(10, 5));
  });

  it("starts from the stored registration and policy copy", async () => {
    const h = harness({ served: null });
    await h.start();
    const s = h.controller.getState();
    expect(s.config).toEqual(CONFIG);
    expect(s.state.schedules).toHaveLength(1);
    expect(s.decision).toEqual({ allowed: true, reason: "ALLOWED", remainingMinutes: 120 });
    // Once, after the files were read and decided on: never before.
    expect(lockCalls(h)).toEqual([false]);
  });

  it("treats failed reads as missing files", async () => {
    const h = harness();
    h.host.failWhen((command) => (command === "read_app_json" ? "Could not resolve app data directory." : null));
    await h.start();
    expect(h.controller.getState().config).toBeNull();
    expect(h.controller.getState().state.schedules).toEqual([]);
  });

  it("logs a failed autostart setup once and carries on", async () => {
    const h = harness({ config: null, cache: null });
    h.host.failWhen((command) => (command === "ensure_windows_autostart" ? "Access is denied. (os error 5)" : null));
    await h.start();
    await h.advance(120_000);
    expect(h.host.logs).toEqual([
      { message: "Windows Run key autostart setup failed.", metadata: { error: "Access is denied. (os error 5)" } },
    ]);
    expect(h.controller.getState().loading).toBe(false);
  });
});

describe("timers of a registered client", () => {
  it("runs each timer with its period and first run", async () => {
    const h = harness();
    await h.start();
    const count = () => ({
      sync: h.service.callsOf("get_client_state").length,
      heartbeat: h.service.callsOf("client_heartbeat").length,
      poll: h.service.callsOf("client_poll").length,
      usage: h.service.callsOf("client_increment_usage_daily").length,
    });
    expect(count()).toEqual({ sync: 1, heartbeat: 1, poll: 1, usage: 0 });
    await h.advance(59_999);
    expect(count()).toEqual({ sync: 1, heartbeat: 1, poll: 6, usage: 0 });
    await h.advance(1);
    expect(count()).toEqual({ sync: 2, heartbeat: 2, poll: 7, usage: 1 });
  });

  it("samples activity every 10 s but acts once per five-minute slot", async () => {
    // Sampler ticks land on 10:05:03, 10:05:13, ...
    const h = harness({ now: at(10, 4, 53) });
    await h.start();
    await h.advance(10_000);
    const rows = h.service.callsOf("client_insert_usage_log");
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({
      p_logged_at: at(10, 5, 3).toISOString(),
      p_logged_minute: at(10, 5).toISOString(),
      p_process_name: "notepad.exe",
      p_window_title: "notes.txt",
    });
    await h.advance(10_000); // 10:05:13
    expect(h.service.callsOf("client_insert_usage_log")).toHaveLength(1);
    await h.advance(5 * 60_000); // through 10:10:03
    expect(h.service.callsOf("client_insert_usage_log").map((r) => r.p_logged_minute)).toEqual([
      at(10, 5).toISOString(),
      at(10, 10).toISOString(),
    ]);
  });

  it("stops every timer on dispose", async () => {
    const h = harness();
    await h.start();
    h.controller.dispose();
    const before = h.service.calls.length;
    await h.advance(10 * 60_000);
    expect(h.service.calls.length).toBe(before);
  });
});

describe("lock mode", () => {
  it("follows registration, allowed and paused, and is re-asserted every 5 s while locked", async () => {
    const h = harness({ now: at(17, 59, 50) });
    await h.start();
    expect(lockCalls(h)).toEqual([false]);
    await h.advance(15_000); // the clock tick at 18:00:05 leaves the window
    expect(h.controller.getState().decision.reason).toBe("OUTSIDE_ALLOWED_WINDOW");
    expect(lockCalls(h)).toEqual([false, true]);
    await h.advance(4_999);
    expect(lockCalls(h)).toHaveLength(2);
    await h.advance(5_001); // 5 s and 10 s after the lock came on
    expect(lockCalls(h).slice(2)).toEqual([true, true]);
  });

  it("wakes for the re-assertion and the usage minute only while they have work", async () => {
    const h = harness({ served: null });
    await h.start();
    // Unlocked and counting: the clock (which also saves the run state), sync cycle, control poll, sampler and usage minute.
    const unlockedTimers = vi.getTimerCount();
    expect(unlockedTimers).toBe(5);
    h.controller.pause();
    // Paused: the re-assertion starts, the usage minute stops.
    expect(vi.getTimerCount()).toBe(5);
    await h.advance(5_000);
    expect(lockCalls(h).at(-1)).toBe(true);
    h.controller.resume();
    const locksAfterResume = lockCalls(h).length;
    await h.advance(30_000);
    expect(lockCalls(h).length).toBe(locksAfterResume);
    expect(vi.getTimerCount()).toBe(unlockedTimers);
  });

  it("pausing locks and stops counting; resuming goes on from the seconds already counted", async () => {
    const h = harness({ served: null });
    await h.start();
    await h.advance(30_000);
    h.controller.pause();
    expect(lockCalls(h).at(-1)).toBe(true);
    const locksBefore = lockCalls(h).length;
    await h.advance(120_000);
    expect(h.service.callsOf("client_increment_usage_daily")).toEqual([]);
    expect(lockCalls(h).length - locksBefore).toBe(24);

    h.controller.resume();
    expect(lockCalls(h).at(-1)).toBe(false);
    await h.advance(29_999);
    expect(h.service.callsOf("client_increment_usage_daily")).toEqual([]);
    await h.advance(1);
    expect(h.service.callsOf("client_increment_usage_daily")).toHaveLength(1);
    expect(h.controller.getState().state.usageDaily.used_minutes).toBe(1);
  });

  it("locks at the next control poll when the guardian forces it", async () => {
    const h = harness();
    await h.start();
    h.service.on("client_poll", () =>
      ok({ success: true, pc: { forced_lock: true }, syncedAt: "2026-01-05T01:00:05.000Z" }),
    );
    await h.advance(10_000);
    const s = h.controller.getState();
    expect(s.decision.reason).toBe("FORCED_LOCK");
    expect(lockCalls(h).at(-1)).toBe(true);
    expect(h.host.file("policy_cache.json")).toMatchObject({
      pc: { forced_lock: true },
      syncedAt: "2026-01-05T01:00:05.000Z",
    });
  });
  it("ends a timed lock by itself at its end, while the service still reports the lock on", async () => {
    const h = harness();
    await h.start();
    const end = new Date(Date.now() + 60_000).toISOString();
    h.service.on("client_poll", () =>
      ok({ success: true, pc: { forced_lock: true, forced_lock_until: end }, syncedAt: new Date().toISOString() }),
    );
    await h.advance(10_000);
    expect(h.controller.getState().decision.reason).toBe("FORCED_LOCK");
    expect(lockCalls(h).at(-1)).toBe(true);
    await h.advance(45_000); // still before the end
    expect(h.controller.getState().decision.reason).toBe("FORCED_LOCK");
    await h.advance(10_000);
    expect(h.controller.getState().decision.reason).toBe("ALLOWED");
    expect(lockCalls(h).at(-1)).toBe(false);
  });
});

describe("one-minute warning", () => {
  it("opens once per key, with alert mode following it", async () => {
    let served = policyState({ usageDaily: { pc_id: "pc-1", usage_date: "2026-01-05", used_minutes: 118 } });
    const h = harness({ cache: served, served: null });
    h.service.on("get_client_state", () => ok(structuredClone(served)));
    await h.start();
    expect(h.controller.getState().warningOpen).toBe(false);

    h.service.goOffline("down"); // keep the counted minute in memory
    await h.advance(60_000); // used 119: one minute left
    let s = h.controller.getState();
    expect(s.decision.remainingMinutes).toBe(1);
    expect(s.warningOpen).toBe(true);
    expect(s.warningKey).toBe("2026-01-05:119:1");
    expect(h.host.callsOf("set_window_alert_mode")).toEqual([{ active: true }]);

    h.controller.closeWarning();
    expect(h.host.callsOf("set_window_alert_mode")).toEqual([{ active: true }, { active: false }]);
    await h.advance(45_000); // clock ticks with the same used minutes
    expect(h.controller.getState().warningOpen).toBe(false);

    // A bonus keeps one minute left with a different count: the warning comes again.
    h.service.goOffline(null);
    served = policyState({
      bonusTimes: [{ bonus_date: "2026-01-05", bonus_minutes: 5 }],
      usageDaily: { pc_id: "pc-1", usage_date: "2026-01-05", used_minutes: 124 },
    });
    h.controller.syncNow();
    await h.advance(0);
    s = h.controller.getState();
    expect(s.warningKey).toBe("2026-01-05:124:1");
    expect(s.warningOpen).toBe(true);
  });

  it("does not open while paused", async () => {
    const h = harness({
      cache: policyState({ usageDaily: { pc_id: "pc-1", usage_date: "2026-01-05", used_minutes: 119 } }),
    });
    h.controller.pause();
    await h.start();
    await h.advance(30_000);
    expect(h.controller.getState().warningOpen).toBe(false);
    h.controller.resume();
    expect(h.controller.getState().warningOpen).toBe(true);
  });
});

describe("host events", () => {
  it("request-sync synchronises and flushes at once, without a heartbeat", async () => {
    const h = harness();
    await h.start();
    await h.advance(1_000);
    const before = { sync: h.service.callsOf("get_client_state").length, beat: h.service.callsOf("client_heartbeat").length };
    h.host.setFile("usage_queue.json", [{ requestId: "c3b842ec-6872-4a37-a9c4-961e91810755", usageDate: "2026-01-04", minutes: 1 }]);
    h.host.emit("request-sync");
    await h.advance(0);
    expect(h.service.callsOf("get_client_state").length).toBe(before.sync + 1);
    expect(h.service.callsOf("client_heartbeat").length).toBe(before.beat);
    expect(h.service.callsOf("client_increment_usage_daily")).toEqual([
      {
        p_pc_id: "pc-1",
        p_machine_id: "machine-1",
        p_usage_date: "2026-01-04",
        p_minutes: 1,
        p_request_id: "c3b842ec-6872-4a37-a9c4-961e91810755",
      },
    ]);
  });

  it("request-exit-auth before registration is kept until a registration exists", async () => {
    const h = harness({ config: null, cache: null });
    h.service.on("register_pc_client", () => ok({ success: true, pc_id: "pc-9", guardian_id: "g-9" }));
    await h.start();
    h.host.emit("request-exit-auth");
    expect(h.controller.getState()).toMatchObject({ exitRequested: true, config: null });
    await h.controller.registerPc("거실-PC", "PC-AAAA-BBBB");
    expect(h.controller.getState()).toMatchObject({ exitRequested: true, config: { pcId: "pc-9" } });
    h.controller.cancelExit();
    expect(h.controller.getState().exitRequested).toBe(false);
  });
});

describe("service failures", () => {
  it("counts allowed minutes offline, queues them, and empties the queue at the next good cycle", async () => {
    const h = harness();
    h.service.goOffline("TypeError: Failed to fetch");
    await h.start();
    expect(h.controller.getState().errorText).toBe("네트워크 연결이 불안정합니다. 마지막 정책을 유지합니다.");
    await h.advance(3 * 60_000 - 1);
    expect(h.controller.getState().state.usageDaily.used_minutes).toBe(2);
    const queued = h.host.file("usage_queue.json") as Array<{ requestId: string }>;
    expect(queued).toEqual([
      { requestId: ANY_ID, usageDate: "2026-01-05", minutes: 1 },
      { requestId: ANY_ID, usageDate: "2026-01-05", minutes: 1 },
    ]);
    // Each minute keeps the id its first call carried, so a late success and a resend count once.
    const sentIds = new Set(h.service.callsOf("client_increment_usage_daily").map((p) => p.p_request_id));
    expect([...sentIds]).toEqual(queued.map((e) => e.requestId));
    expect(sentIds.size).toBe(2);
    h.service.goOffline(null);
    await h.advance(1); // the cycle at 3:00 empties the queue; the third minute goes through directly
    expect(h.host.file("usage_queue.json")).toEqual([]);
    expect(h.controller.getState().errorText).toBe("");
  });

  it("a key the PC must not hold fails like an unreachable service", async () => {
    const h = harness();
    const controller = createController({
      host: h.host,
      service: () => {
        throw new Error("PC 클라이언트에서는 secret key를 사용할 수 없습니다. anon public key를 사용해 주세요.");
      },
      onFlowStopped: (e) => h.stopped.push(e),
    });
    await controller.start();
    await h.advance(0);
    expect(controller.getState().errorText).toBe("네트워크 연결이 불안정합니다. 마지막 정책을 유지합니다.");
    expect(h.host.logs[0]?.metadata).toEqual({
      error: "PC 클라이언트에서는 secret key를 사용할 수 없습니다. anon public key를 사용해 주세요.",
    });
    controller.dispose();
  });

  it("reports a flow that a failed log append stopped, and keeps running", async () => {
    const h = harness();
    h.service.on("get_client_state", () => fail("down"));
    h.host.failWhen((command) => (command === "append_app_log" ? "disk full" : null));
    await h.start();
    expect((h.stopped[0] as Error).message).toBe("disk full");
    await h.advance(60_000);
    expect(h.service.callsOf("get_client_state")).toHaveLength(2);
  });
});

describe("hardware identity", () => {
  const DIGEST = "5f0c3a4d2b1e0f9a8c7d6e5f4a3b2c1d0e9f8a7b6c5d4e3f2a1b0c9d8e7f6a5b";

  it("every call to the service carries the host's digest, registration included", async () => {
    const h = harness({ config: null, cache: null });
    h.host.hardwareId = DIGEST;
    h.service.on("register_pc_client", () => ok({ success: true, pc_id: "pc-9", guardian_id: "g-9" }));
    await h.start();
    await h.controller.registerPc("거실-PC", "PC-AAAA-BBBB");
    await h.advance(2 * 60_000);
    expect(h.service.calls.length).toBeGreaterThan(3);
    for (const call of h.service.calls) expect(call.params).toMatchObject({ p_hardware_id: DIGEST });
    // The digest is asked of the host each start and never written where the child could edit it.
    expect(JSON.stringify(h.host.file("config.json"))).not.toContain(DIGEST);
  });

  it.each([
    ["an older host that refuses the command", null],
    ["an answer that is not a digest", "0F8E1C1E-7D4A-4C55-9A51-2B8F3F0E6C21"],
  ])("%s: calls go without an identity", async (_, answer) => {
    const h = harness({ served: null });
    h.host.hardwareId = answer;
    await h.start();
    await h.advance(60_000);
    expect(h.service.calls.length).toBeGreaterThan(0);
    for (const call of h.service.calls) expect(call.params).not.toHaveProperty("p_hardware_id");
  });
});
