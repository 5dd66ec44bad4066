import { afterEach, describe, expect, it, vi } from "vitest";
import { fail } from "../testing/fakeService";
import { at, harness, policyState } from "../testing/harness";

/** Any request id: each report makes its own. */
const ANY_ID: unknown = expect.any(String);

afterEach(() => {
  vi.useRealTimers();
});

describe("usage minute", () => {
  it("counts in memory only and sends one minute for today", async () => {
    const h = harness({ served: null });
    await h.start();
    const cached = h.host.file("policy_cache.json");
    await h.advance(60_000);
    expect(h.service.callsOf("client_increment_usage_daily")).toEqual([
      { p_pc_id: "pc-1", p_machine_id: "machine-1", p_usage_date: "2026-01-05", p_minutes: 1, p_request_id: ANY_ID },
    ]);
    expect(h.controller.getState().state.usageDaily).toEqual({
      pc_id: "pc-1",
      usage_date: "2026-01-05",
      used_minutes: 1,
    });
    expect(h.host.file("policy_cache.json")).toEqual(cached);
  });

  it("counts nothing while use is not allowed", async () => {
    const h = harness({ now: at(20) });
    await h.start();
    await h.advance(5 * 60_000);
    expect(h.service.callsOf("client_increment_usage_daily")).toEqual([]);
    expect(h.controller.getState().state.usageDaily.used_minutes).toBe(0);
  });
});

describe("activity sample", () => {
  const sampleAt = (h: number, m: number, s: number) => harness({ now: new Date(2026, 0, 5, h, m, s - 10) });

  it("fills the process name and the domain when the probe leaves them empty", async () => {
    const h = sampleAt(10, 5, 3);
    h.host.activeWindow = { processName: "", windowTitle: null, url: "https://www.example.org:8443/a", domain: null };
    await h.start();
    await h.advance(10_000);
    expect(h.service.callsOf("client_insert_usage_log")[0]).toMatchObject({
      p_process_name: "unknown",
      p_window_title: null,
      p_url: "https://www.example.org:8443/a",
      p_domain: "www.example.org",
    });
  });

  it("queues a row the service refused", async () => {
    const h = sampleAt(10, 5, 3);
    h.service.on("client_insert_usage_log", () => fail("down"));
    await h.start();
    await h.advance(10_000);
    expect(h.host.file("usage_log_queue.json")).toEqual([
      {
        requestId: h.service.callsOf("client_insert_usage_log")[0]?.p_request_id,
        loggedAt: at(10, 5, 3).toISOString(),
        loggedMinute: at(10, 5).toISOString(),
        processName: "notepad.exe",
        windowTitle: "notes.txt",
        url: null,
        domain: null,
      },
    ]);
  });

  it("drops a sample whose probe failed and does not retry it in that slot", async () => {
    const h = sampleAt(10, 5, 3);
    h.host.failWhen((command) => (command === "get_active_window" ? "probe failed" : null));
    await h.start();
    await h.advance(10_000);
    h.host.failWhen(null);
    await h.advance(20_000);
    expect(h.host.callsOf("get_active_window")).toHaveLength(1);
    expect(h.service.callsOf("client_insert_usage_log")).toEqual([]);
    expect(h.controller.getState().lastSampledSlot).toBe(at(10, 5).toISOString());
  });

  it("samples while locked and while paused", async () => {
    const h = harness({ now: new Date(2026, 0, 5, 20, 4, 53) });
    h.controller.pause();
    await h.start();
    await h.advance(10_000);
    expect(h.service.callsOf("client_insert_usage_log")).toHaveLength(1);
  });
});

describe("checklist toggle", () => {
  it("keeps one log per item and day in memory, with the latest value", async () => {
    const h = harness();
    await h.start();
    await h.controller.toggleChecklistItem({ id: "item-1" }, true);
    const first = h.controller.getState().state.checklistLogs;
    expect(first).toEqual([
      {
        id: expect.stringMatching(/^[0-9a-f-]{36}$/) as unknown,
        checklist_item_id: "item-1",
        pc_id: "pc-1",
        target_date: "2026-01-05",
        completed: true,
        completed_at: at(10).toISOString(),
      },
    ]);
    await h.controller.toggleChecklistItem({ id: "item-1" }, false);
    const second = h.controller.getState().state.checklistLogs;
    expect(second).toHaveLength(1);
    expect(second[0]).toMatchObject({ completed: false, completed_at: null });
    expect(second[0]?.id).not.toBe(first[0]?.id);
    expect(h.service.callsOf("client_complete_checklist").map((p) => p.p_completed)).toEqual([true, false]);
  });

  it("adds a new log beside one of another date", async () => {
    const old = { id: "l-0", checklist_item_id: "item-1", pc_id: "pc-1", target_date: "2026-01-04", completed: true, completed_at: null };
    const h = harness({ cache: policyState({ checklistLogs: [old] }) });
    await h.start();
    await h.controller.toggleChecklistItem({ id: "item-1" }, true);
    expect(h.controller.getState().state.checklistLogs.map((l) => l.target_date)).toEqual(["2026-01-04", "2026-01-05"]);
  });

  it("queues a completion the service refused", async () => {
    const h = harness();
    h.service.on("client_complete_checklist", () => fail("down"));
    await h.start();
    await h.controller.toggleChecklistItem({ id: "item-1" }, true);
    expect(h.host.file("checklist_queue.json")).toEqual([
      {
        requestId: h.service.callsOf("client_complete_checklist")[0]?.p_request_id,
        checklistItemId: "item-1",
        targetDate: "2026-01-05",
        completed: true,
      },
    ]);
  });

  it("does nothing before registration", async () => {
    const h = harness({ config: null, cache: null });
    await h.start();
    await h.controller.toggleChecklistItem({ id: "item-1" }, true);
    expect(h.service.calls).toEqual([]);
    expect(h.controller.getState().state.checklistLogs).toEqual([]);
  });
});

describe("policy event", () => {
  it("writes to the host log before registration", async () => {
    const h = harness({ config: null, cache: null });
    await h.start();
    await h.controller.logPolicyEvent("EXIT_AUTH_FAILED", "Guardian exit authentication failed.", { email: "a@b.c" });
    expect(h.service.calls).toEqual([]);
    expect(h.host.logs).toEqual([{ message: "Guardian exit authentication failed.", metadata: { email: "a@b.c" } }]);
  });

  it("sends it when registered and logs it with the service's message when refused", async () => {
    const h = harness();
    await h.start();
    await h.controller.logPolicyEvent("EXIT_AUTH_FAILED", "Guardian exit authentication failed.", { email: "a@b.c" });
    expect(h.service.callsOf("client_log_policy_event")).toEqual([
      {
        p_pc_id: "pc-1",
        p_machine_id: "machine-1",
        p_event_type: "EXIT_AUTH_FAILED",
        p_message: "Guardian exit authentication failed.",
        p_metadata: { email: "a@b.c" },
        p_request_id: ANY_ID,
      },
    ]);
    expect(h.host.logs).toEqual([]);
    h.service.on("client_log_policy_event", () => fail("permission denied"));
    await h.controller.logPolicyEvent("X", "Message.", {});
    expect(h.host.logs).toEqual([{ message: "Message.", metadata: { rpcError: "permission denied" } }]);
  });
});

describe("guardian exit", () => {
  it.each([
    { name: "a wrong password", signedIn: null },
    { name: "the right password of another account", signedIn: "guardian-2" },
  ])("rejects $name and reports the e-mail only", async ({ signedIn }) => {
    const h = harness();
    h.service.signInAs(signedIn, false);
    await h.start();
    await expect(h.controller.submitExitAuth("mom@example.com", "secret-pw")).resolves.toBe("rejected");
    expect(h.service.callsOf("client_log_policy_event")).toMatchObject([
      { p_event_type: "EXIT_AUTH_FAILED", p_message: "Guardian exit authentication failed.", p_metadata: { email: "mom@example.com" } },
    ]);
    expect(JSON.stringify(h.service.calls)).not.toContain("secret-pw");
    expect(h.host.callsOf("approved_exit")).toEqual([]);
  });

  it("approves the registered guardian after reporting it", async () => {
    const h = harness();
    h.service.signInAs("guardian-1");
    await h.start();
    await expect(h.controller.submitExitAuth("mom@example.com", "pw")).resolves.toBe("approved");
    expect(h.service.callsOf("client_log_policy_event")).toMatchObject([
      { p_event_type: "EXIT_AUTH_SUCCEEDED", p_message: "Guardian exit authentication succeeded." },
    ]);
    expect(h.host.callsOf("approved_exit")).toHaveLength(1);
  });

  it("does not end the client when the success cannot be recorded", async () => {
    const h = harness();
    h.service.signInAs("guardian-1");
    h.service.on("client_log_policy_event", () => fail("down"));
    h.host.failWhen((command) => (command === "append_app_log" ? "disk full" : null));
    await h.start();
    await expect(h.controller.submitExitAuth("mom@example.com", "pw")).resolves.toBe("stopped");
    expect(h.host.callsOf("approved_exit")).toEqual([]);
  });
});

describe("session commands", () => {
  it("asks the host to log off or shut down and ignores their failures", async () => {
    const h = harness();
    h.host.failWhen((command) => (command === "system_shutdown" ? "The system cannot find the file specified. (os error 2)" : null));
    await h.start();
    await h.controller.logout();
    await h.controller.shutdown();
    expect(h.host.calls.map((c) => c.command)).toEqual(expect.arrayContaining(["system_logout", "system_shutdown"]));
    expect(h.stopped).toEqual([]);
  });
});
