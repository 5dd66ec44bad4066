// Reports that the service refuses for good, answers that arrive out of order,
// the warning left open, the registration attempt limit and hung calls.
import { afterEach, describe, expect, it, vi } from "vitest";
import { createSupabaseService } from "../service";
import { fail, ok } from "../testing/fakeService";
import { at, harness, policyState } from "../testing/harness";
import { isFinalRefusal } from "./delivery";

/** Any request id: each report makes its own. */
const ANY_ID: unknown = expect.any(String);

afterEach(() => {
  vi.useRealTimers();
});

describe("reports the service refuses for good", () => {
  it.each([
    ["USAGE_DATE_OUT_OF_RANGE", true],
    ["LOGGED_AT_OUT_OF_RANGE", true],
    ["USAGE_DAILY_LIMIT_REACHED", true],
    ["INVALID_MINUTES", true],
    ["CHECKLIST_ITEM_NOT_FOUND", true],
    ["PROGRAM_GROUP_NOT_FOUND", true],
    ["PC_NOT_AUTHORIZED", false],
    ["TypeError: Failed to fetch", false],
    ["Service call timed out after 15000 ms.", false],
    ["", false],
  ])("%s is final: %s", (message, final) => {
    expect(isFinalRefusal(message)).toBe(final);
  });

  it("drops a refused minute with a log line instead of queueing it", async () => {
    const h = harness({ served: null });
    h.service.on("client_increment_usage_daily", () => fail("USAGE_DATE_OUT_OF_RANGE"));
    await h.start();
    await h.advance(60_000);
    expect(h.host.file("usage_queue.json") ?? []).toEqual([]);
    expect(h.host.logs).toContainEqual({
      message: "Report refused by the service; dropped.",
      metadata: {
        file: "usage_queue.json",
        error: "USAGE_DATE_OUT_OF_RANGE",
        entry: { requestId: ANY_ID, usageDate: "2026-01-05", minutes: 1 },
      },
    });
  });

  it("drops bogus entries that a child wrote into a queue, and keeps sending the good ones", async () => {
    const h = harness({ served: null });
    const good = { requestId: "11111111-1111-4111-8111-111111111111", usageDate: "2026-01-05", minutes: 1 };
    const bogus = { requestId: "22222222-2222-4222-8222-222222222222", usageDate: "9999-12-31", minutes: 5000 };
    h.host.setFile("usage_queue.json", [bogus, good]);
    h.service.on("client_increment_usage_daily", (p) => (p.p_usage_date === "9999-12-31" ? fail("USAGE_DATE_OUT_OF_RANGE") : fail("down")));
    await h.start();
    expect(h.host.file("usage_queue.json")).toEqual([good]);
  });
});

describe("answers applied in order", () => {
  it("a slower sync answer does not bring back a forced lock that a newer poll cleared", async () => {
    const h = harness({ cache: policyState({ pc: { forced_lock: true }, syncedAt: "2026-01-05T00:59:00.000Z" }), served: null });
    let answerSync: (r: ReturnType<typeof ok>) => void = () => undefined;
    h.service.on("get_client_state", () => new Promise((resolve) => (answerSync = resolve)));
    h.service.on("client_poll", () => ok({ success: true, pc: { forced_lock: false }, syncedAt: "2026-01-05T01:00:02.000Z" }));
    await h.start();
    expect(h.controller.getState().decision.allowed).toBe(true);
    // The sync was answered by the service before the poll, but arrives after it.
    answerSync(ok(policyState({ pc: { forced_lock: true }, syncedAt: "2026-01-05T01:00:01.000Z", bonusTimes: [{ bonus_date: "2026-01-05", bonus_minutes: 10 }] })));
    await h.advance(0);
    const s = h.controller.getState();
    expect(s.state.pc).toEqual({ forced_lock: false });
    expect(s.state.syncedAt).toBe("2026-01-05T01:00:02.000Z");
    expect(s.state.bonusTimes).toHaveLength(1);
    expect(s.decision.allowed).toBe(true);
    expect(h.host.file("policy_cache.json")).toMatchObject({ pc: { forced_lock: false } });
  });

  it("ignores a poll answer older than the state it would change", async () => {
    const h = harness({ cache: policyState({ pc: { forced_lock: false }, syncedAt: "2026-01-05T01:00:05.000Z" }), served: null });
    h.service.on("get_client_state", () => fail("down"));
    h.service.on("client_poll", () => ok({ success: true, pc: { forced_lock: true }, syncedAt: "2026-01-05T01:00:00.000Z" }));
    await h.start();
    expect(h.controller.getState().state.pc).toEqual({ forced_lock: false });
  });
});

describe("the one-minute warning", () => {
  it("keeps the minutes it was raised with, and closes once use is no longer allowed", async () => {
    const h = harness({
      now: at(10),
      cache: policyState({ usageDaily: { pc_id: "pc-1", usage_date: "2026-01-05", used_minutes: 118 } }),
      served: null,
    });
    h.service.goOffline("down");
    await h.start();
    await h.advance(60_000);
    expect(h.controller.getState()).toMatchObject({ warningOpen: true, warningMinutes: 1 });
    await h.advance(60_000); // the last minute is used up: locked
    const s = h.controller.getState();
    expect(s.decision.allowed).toBe(false);
    expect(s.warningOpen).toBe(false);
    expect(s.warningMinutes).toBe(1);
    expect(h.host.callsOf("set_window_alert_mode")).toEqual([{ active: true }, { active: false }]);
  });
});

describe("registration attempts", () => {
  it("shows the attempt limit in Korean", async () => {
    const h = harness({ config: null, cache: null });
    await h.start();
    h.service.on("register_pc_client", () => ok({ success: false, message: "TOO_MANY_ATTEMPTS" }));
    await h.controller.registerPc("거실-PC", "PC-ABCD-EFGH");
    expect(h.controller.getState().errorText).toBe("등록 시도가 너무 많습니다. 잠시 후 다시 시도해 주세요.");
    expect(h.controller.getState().config).toBeNull();
  });
});

describe("service calls", () => {
  it("end after the time limit as a failure", async () => {
    vi.useFakeTimers();
    const hung: typeof fetch = (_input, init) =>
      new Promise<Response>((_resolve, reject) =>
        init?.signal?.addEventListener("abort", () => reject(new Error(String(init.signal?.reason)))),
      );
    const service = createSupabaseService({
      url: "http://127.0.0.1:54321",
      key: "sb_publishable_NorvikLocalDevelopmentOnly_Key1",
      fetch: hung,
      timeoutMs: 15_000,
    });
    let settled = false;
    const call = service.call("client_heartbeat", { p_pc_id: "pc-1", p_machine_id: "m" }).then((r) => ((settled = true), r));
    await vi.advanceTimersByTimeAsync(14_999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const result = await call;
    expect(result.data).toBeNull();
    expect(result.error?.message).toContain("timed out after 15000 ms");
  });
});
