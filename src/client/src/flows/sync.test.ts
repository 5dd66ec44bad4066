import { afterEach, describe, expect, it, vi } from "vitest";
import { fail, ok } from "../testing/fakeService";
import { at, harness, policyState } from "../testing/harness";

afterEach(() => {
  vi.useRealTimers();
});

const NETWORK = "네트워크 연결이 불안정합니다. 마지막 정책을 유지합니다.";

describe("state synchronisation", () => {
  it("asks for today's state and replaces, caches and clears the banner on success", async () => {
    const served = policyState({ bonusTimes: [{ bonus_date: "2026-01-05", bonus_minutes: 30 }] });
    const h = harness({ cache: null, served });
    await h.start();
    expect(h.service.callsOf("get_client_state")).toEqual([
      { p_pc_id: "pc-1", p_machine_id: "machine-1", p_target_date: "2026-01-05" },
    ]);
    // The harness's service stamps its answers with its own time.
    const stamped = { ...served, syncedAt: at(10).toISOString() };
    expect(h.controller.getState().state).toEqual(stamped);
    expect(h.controller.getState().decision.remainingMinutes).toBe(150);
    expect(h.host.file("policy_cache.json")).toEqual(stamped);
  });

  it("normalises a sparse answer", async () => {
    const h = harness({ cache: null, served: null });
    h.service.on("get_client_state", () => ok({ success: true, pc: { forced_lock: false, name: "x" }, extra: 1 }));
    await h.start();
    expect(h.controller.getState().state).toEqual({
      success: true,
      message: undefined,
      pc: { forced_lock: false, name: "x" },
      extra: 1,
      schedules: [],
      scheduleWindows: [],
      bonusTimes: [],
      checklistItems: [],
      checklistLogs: [],
      usageDaily: { pc_id: "pc-1", usage_date: "2026-01-05", used_minutes: 0 },
      programGroups: [],
      programUsage: [],
      syncedAt: new Date(2026, 0, 5, 10).toISOString(),
    });
  });

  it.each([
    { name: "a service error", answer: fail("TypeError: Failed to fetch"), banner: NETWORK, logged: true },
    { name: "success false with a message", answer: ok({ success: false, message: "PC_NOT_FOUND" }), banner: "PC_NOT_FOUND", logged: false },
    { name: "success false without a message", answer: ok({ success: false }), banner: "클라이언트 상태를 가져오지 못했습니다.", logged: false },
    { name: "no answer at all", answer: ok(null), banner: "클라이언트 상태를 가져오지 못했습니다.", logged: false },
  ])("keeps the last state on $name", async ({ answer, banner, logged }) => {
    const h = harness({ served: null });
    h.service.on("get_client_state", () => answer);
    await h.start();
    const s = h.controller.getState();
    expect(s.errorText).toBe(banner);
    expect(s.state).toEqual(policyState());
    expect(h.host.logs).toEqual(logged ? [{ message: "State sync failed.", metadata: { error: "TypeError: Failed to fetch" } }] : []);
  });
});

describe("control-state poll", () => {
  it("overlays the answer's pc members on the old ones", async () => {
    const h = harness({ cache: policyState({ pc: { forced_lock: true, name: "거실" } }), served: null });
    h.service.on("client_poll", () => ok({ success: true, pc: { forced_lock: false } }));
    await h.start();
    const s = h.controller.getState();
    expect(s.state.pc).toEqual({ forced_lock: false, name: "거실" });
    expect(s.state.syncedAt).toBe(policyState().syncedAt);
    expect(s.decision.reason).toBe("ALLOWED");
  });

  it.each([
    { name: "an error", answer: fail("down") },
    { name: "success false", answer: ok({ success: false, pc: { forced_lock: true } }) },
    { name: "no pc", answer: ok({ success: true, syncedAt: "2027-01-01T00:00:00.000Z" }) },
  ])("does nothing on $name", async ({ answer }) => {
    const h = harness();
    h.service.on("client_poll", () => answer);
    await h.start();
    const s = h.controller.getState();
    expect(s.state).toEqual(policyState({ syncedAt: at(10).toISOString() }));
    expect(s.errorText).toBe("");
    expect(h.host.logs).toEqual([]);
  });
});

describe("queue flush", () => {
  const usage = (d: string) => ({ requestId: `00000000-0000-4000-8000-0000${d.replaceAll("-", "")}`, usageDate: d, minutes: 1 });

  it("sends the three queues in order and writes back only the failed entry", async () => {
    const h = harness({ served: null });
    h.host.setFile("usage_queue.json", [usage("2026-01-01"), usage("2026-01-02"), usage("2026-01-03")]);
    h.host.setFile("usage_log_queue.json", [
      {
        requestId: "00000000-0000-4000-8000-00000000000a",
        loggedAt: "a",
        loggedMinute: "b",
        processName: "p",
        windowTitle: null,
        url: "https://x.org/",
        domain: "x.org",
      },
    ]);
    h.host.setFile("checklist_queue.json", [{ checklistItemId: "item-1", targetDate: "2026-01-04", completed: true }]);
    h.service.on("client_increment_usage_daily", (p) => (p.p_usage_date === "2026-01-02" ? fail("busy") : ok()));
    await h.start();
    expect(h.service.calls.map((c) => c.name).filter((n) => n.startsWith("client_") && n !== "client_heartbeat" && n !== "client_poll")).toEqual([
      "client_increment_usage_daily",
      "client_increment_usage_daily",
      "client_increment_usage_daily",
      "client_insert_usage_log",
      "client_complete_checklist",
    ]);
    expect(h.service.callsOf("client_insert_usage_log")[0]).toEqual({
      p_pc_id: "pc-1",
      p_machine_id: "machine-1",
      p_logged_at: "a",
      p_logged_minute: "b",
      p_process_name: "p",
      p_window_title: null,
      p_url: "https://x.org/",
      p_domain: "x.org",
      p_request_id: "00000000-0000-4000-8000-00000000000a",
    });
    expect(h.service.callsOf("client_complete_checklist")[0]).toMatchObject({
      p_checklist_item_id: "item-1",
      p_target_date: "2026-01-04",
      p_completed: true,
    });
    expect(h.host.file("usage_queue.json")).toEqual([usage("2026-01-02")]);
    expect(h.host.file("usage_log_queue.json")).toEqual([]);
    expect(h.host.file("checklist_queue.json")).toEqual([]);
  });

  it("leaves the later queues unsent when a write-back fails", async () => {
    const h = harness({ served: null });
    h.host.setFile("usage_log_queue.json", [
      { loggedAt: "a", loggedMinute: "b", processName: "p", windowTitle: null, url: null, domain: null },
    ]);
    h.host.failWhen((command, args) =>
      command === "write_app_json" && args.file === "usage_queue.json" ? "Access is denied. (os error 5)" : null,
    );
    await h.start();
    expect(h.service.callsOf("client_insert_usage_log")).toEqual([]);
    expect((h.stopped[0] as Error).message).toBe("Access is denied. (os error 5)");
  });
});
