import { afterEach, describe, expect, it, vi } from "vitest";

// The controller's control poll and sync cycle.
const CONTROL_POLL_PERIOD_MS = 10_000;
const SYNC_PERIOD_MS = 60_000;
import { at, harness, policyState } from "../testing/harness";
import { fail, ok } from "../testing/fakeService";

afterEach(() => {
  vi.useRealTimers();
});

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const request = (id: string, status: string, granted: number | null = null) => ({
  id,
  pc_id: "pc-1",
  request_date: "2026-01-05",
  requested_minutes: 30,
  message: "",
  status,
  granted_minutes: granted,
  created_at: "2026-01-05T01:00:00.000Z",
  answered_at: status === "pending" ? null : "2026-01-05T01:01:00.000Z",
});

// The poll's answer: the controls unchanged, the PC's latest request.
const polled = (latest: ReturnType<typeof request> | null) => ok({ success: true, pc: {}, request: latest });

// The day's 120 minutes are used up: the limit locks the PC.
const limitReached = () => policyState({ usageDaily: { pc_id: "pc-1", usage_date: "2026-01-05", used_minutes: 120 } });

describe("time requests", () => {
  it("sends the request with an id made on the PC and shows it as waiting", async () => {
    const h = harness();
    await h.start();
    h.controller.openTimeRequest();
    expect(h.controller.getState().timeRequestDialogOpen).toBe(true);
    await h.controller.requestTime(30, "  숙제 마저 할래요 ");
    const [sent] = h.service.callsOf("client_request_time");
    expect(sent?.p_request_id).toMatch(UUID);
    expect(sent).toEqual({
      p_pc_id: "pc-1",
      p_machine_id: "machine-1",
      p_request_id: sent?.p_request_id,
      p_request_date: "2026-01-05",
      p_minutes: 30,
      p_message: "숙제 마저 할래요",
    });
    expect(h.controller.getState()).toMatchObject({
      timeRequestDialogOpen: false,
      timeRequest: { id: sent?.p_request_id, minutes: 30, status: "pending", grantedMinutes: null },
    });
  });

  it("dates the request in the PC's recorded zone, not the system's", async () => {
    // 10:00 Monday in Seoul is 20:00 Sunday in New York.
    const h = harness({ cache: policyState({ pc: { forced_lock: false, time_zone: "America/New_York" } }) });
    await h.start();
    await h.controller.requestTime(30, "");
    expect(h.service.callsOf("client_request_time")[0]?.p_request_date).toBe("2026-01-04");
  });

  it("sends nothing for an amount the dialog does not offer, nor a second request while one waits", async () => {
    const h = harness();
    await h.start();
    await h.controller.requestTime(600, "");
    await h.controller.requestTime(0, "");
    expect(h.service.callsOf("client_request_time")).toEqual([]);
    await h.controller.requestTime(15, "");
    await h.controller.requestTime(60, "");
    h.controller.openTimeRequest();
    expect(h.service.callsOf("client_request_time").map((c) => c.p_minutes)).toEqual([15]);
    expect(h.controller.getState().timeRequestDialogOpen).toBe(false);
  });

  it("cuts a long message to the service's 200 characters", async () => {
    const h = harness();
    await h.start();
    await h.controller.requestTime(15, "가".repeat(500));
    expect(h.service.callsOf("client_request_time")[0]?.p_message).toHaveLength(200);
  });

  it("queues a request made offline and sends the same request at the next good cycle", async () => {
    const h = harness();
    await h.start();
    h.service.goOffline("TypeError: Failed to fetch");
    await h.controller.requestTime(60, "");
    const queued = h.host.file("time_request_queue.json") as Array<{ requestId: string }>;
    expect(queued[0]?.requestId).toMatch(UUID);
    expect(queued).toEqual([{ requestId: queued[0]?.requestId, requestDate: "2026-01-05", minutes: 60, message: "" }]);
    expect(h.controller.getState().timeRequest?.status).toBe("pending");
    h.service.goOffline(null);
    await h.advance(SYNC_PERIOD_MS);
    expect(h.host.file("time_request_queue.json")).toEqual([]);
    expect(h.service.callsOf("client_request_time").map((c) => c.p_request_id)).toEqual([
      queued[0]?.requestId,
      queued[0]?.requestId,
    ]);
  });

  it("drops a request the service refuses for good, sent now or from the queue, instead of keeping it waiting", async () => {
    const h = harness();
    await h.start();
    h.service.on("client_request_time", () => fail("INVALID_TIME_REQUEST"));
    await h.controller.requestTime(30, "");
    expect(h.host.file("time_request_queue.json") ?? []).toEqual([]);
    expect(h.controller.getState().timeRequest).toBeNull();

    h.service.goOffline("TypeError: Failed to fetch");
    await h.controller.requestTime(15, "");
    expect(h.host.file("time_request_queue.json")).toHaveLength(1);
    h.service.goOffline(null);
    await h.advance(SYNC_PERIOD_MS);
    expect(h.host.file("time_request_queue.json")).toEqual([]);
    expect(h.controller.getState().timeRequest).toBeNull();
  });

  it("unlocks at the next control poll when the guardian grants and the limit was the reason", async () => {
    const h = harness({ cache: limitReached() });
    let granted = false;
    let requestId = "";
    h.service.on("client_request_time", (p) => {
      requestId = p.p_request_id;
      return ok({ success: true, request: request(p.p_request_id, "pending") });
    });
    h.service.on("client_poll", () => polled(request(requestId, granted ? "granted" : "pending", granted ? 45 : null)));
    h.service.on("get_client_state", () =>
      ok({ ...limitReached(), bonusTimes: granted ? [{ id: "b", pc_id: "pc-1", bonus_date: "2026-01-05", bonus_minutes: 45 }] : [] }),
    );
    await h.start();
    expect(h.controller.getState().decision).toMatchObject({ allowed: false, reason: "DAILY_LIMIT_EXCEEDED" });
    await h.controller.requestTime(30, "");
    await h.advance(CONTROL_POLL_PERIOD_MS);
    expect(h.controller.getState().decision.allowed).toBe(false);

    granted = true;
    const syncsBefore = h.service.callsOf("get_client_state").length;
    await h.advance(CONTROL_POLL_PERIOD_MS);
    expect(h.service.callsOf("get_client_state")).toHaveLength(syncsBefore + 1);
    expect(h.controller.getState()).toMatchObject({
      timeRequest: { status: "granted", grantedMinutes: 45 },
      decision: { allowed: true, remainingMinutes: 45 },
    });
    expect(h.host.callsOf("set_system_lock_mode").at(-1)).toEqual({ locked: false });

    // The poll stays one call every 10 s, with no lookup of its own; the
    // answer stays until read, the grant synchronised only once.
    const before = h.service.calls.length;
    await h.advance(3 * CONTROL_POLL_PERIOD_MS);
    expect(h.service.calls.slice(before).map((c) => c.name)).toEqual(["client_poll", "client_poll", "client_poll"]);
    expect(h.controller.getState().timeRequest).toMatchObject({ status: "granted", grantedMinutes: 45 });
    h.controller.dismissTimeRequestAnswer();
    expect(h.controller.getState().timeRequest).toBeNull();
  });

  it("shows a decline and leaves the lock as it was", async () => {
    const h = harness({ cache: limitReached() });
    let requestId = "";
    h.service.on("client_request_time", (p) => {
      requestId = p.p_request_id;
      return ok({ success: true, request: request(requestId, "pending") });
    });
    h.service.on("client_poll", () => polled(request(requestId, "declined")));
    await h.start();
    await h.controller.requestTime(30, "");
    await h.advance(CONTROL_POLL_PERIOD_MS);
    expect(h.controller.getState()).toMatchObject({ timeRequest: { status: "declined" }, decision: { allowed: false } });
  });

  it("follows the request already open at the service, and says when no more may be made today", async () => {
    const h = harness();
    h.service.on("client_request_time", () => ok({ success: false, message: "REQUEST_ALREADY_OPEN", request: request("open-1", "pending") }));
    await h.start();
    await h.controller.requestTime(15, "");
    expect(h.controller.getState().timeRequest).toEqual({ id: "open-1", minutes: 30, status: "pending", grantedMinutes: null });

    const later = harness();
    later.service.on("client_request_time", () => ok({ success: false, message: "REQUEST_LIMIT_REACHED", request: null }));
    await later.start();
    await later.controller.requestTime(15, "");
    expect(later.controller.getState()).toMatchObject({
      timeRequest: null,
      timeRequestError: "오늘은 더 이상 시간을 요청할 수 없습니다.",
    });
  });

  it("after a start follows an open request found at the service, but shows no old answer", async () => {
    for (const [status, expected] of [
      ["pending", { id: "r-1", status: "pending" }],
      ["granted", null],
    ] as const) {
      const h = harness();
      h.service.on("client_poll", () => polled(request("r-1", status, status === "granted" ? 30 : null)));
      await h.start();
      const state = h.controller.getState().timeRequest;
      expect(state === null ? null : { id: state.id, status: state.status }).toEqual(expected);
      vi.useRealTimers();
    }
  });

  it("keeps a request whose polls fail, or bring no controls, as waiting", async () => {
    // The second answer carries no controls: even its decline is not taken.
    const answers = [() => fail("TypeError: Failed to fetch"), (id: string) => ok({ success: true, request: request(id, "declined") })];
    for (const answer of answers) {
      const h = harness();
      let requestId = "";
      h.service.on("client_request_time", (p) => {
        requestId = p.p_request_id;
        return ok({ success: true, request: request(requestId, "pending") });
      });
      h.service.on("client_poll", () => answer(requestId));
      await h.start();
      await h.controller.requestTime(30, "");
      await h.advance(CONTROL_POLL_PERIOD_MS);
      expect(h.controller.getState().timeRequest?.status).toBe("pending");
      vi.useRealTimers();
    }
  });
});

describe("registration", () => {
  it("synchronises at once, so the guardian's rules show without waiting for the next cycle", async () => {
    const h = harness({ config: null, cache: null, served: policyState(), now: at(10) });
    h.service.on("register_pc_client", () => ok({ success: true, pc_id: "pc-1", guardian_id: "guardian-1" }));
    await h.start();
    expect(h.service.callsOf("get_client_state")).toEqual([]);
    await h.controller.registerPc("거실-PC", "PC-AAAA-BBBB");
    await h.advance(0);
    expect(h.service.callsOf("get_client_state")).toHaveLength(1);
    expect(h.controller.getState().decision).toMatchObject({ allowed: true, reason: "ALLOWED" });
  });
});
