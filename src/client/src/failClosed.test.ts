// The child's ways around the lock that go through what surrounds it: damaged
// files, a registration the service no longer knows, reloads, a locked or
// sleeping session, a page that fails. Each must end locked or honestly
// counted, and reported, never in an unlocked PC or a silent stop.
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ClientState } from "./clientState";
import { createController } from "./controller";
import type { Host } from "./host";
import { dateKey } from "./policy";
import { events, eventsOf } from "./testing/events";
import { fail, ok } from "./testing/fakeService";
import { CONFIG, at, fakeClock, harness, policyState, type Harness } from "./testing/harness";

afterEach(() => {
  vi.useRealTimers();
});

const lockCalls = (h: Harness) => h.host.callsOf("set_system_lock_mode").map((a) => a.locked);
const usageCalls = (h: Harness) => h.service.callsOf("client_increment_usage_daily");
const MONDAY = { id: "mon", weekday: 1, enabled: true, daily_limit_minutes: 120 };
// The harness day, from its clock.
const TODAY = dateKey(at(10));
const OFFLINE = "TypeError: Failed to fetch";

/** A cache as the client wrote it, with members replaced (undefined removes one). */
function cacheWith(members: Record<string, unknown>): Record<string, unknown> {
  const cache: Record<string, unknown> = { ...policyState(), ...members };
  for (const [name, value] of Object.entries(members)) if (value === undefined) delete cache[name];
  return cache;
}

/** Every file of one run, as the next run finds them. */
function restartFrom(h: Harness, now: Date): Harness {
  const next = harness({ now, config: null, cache: null, served: policyState() });
  for (const file of h.host.fileNames()) next.host.setRawFile(file, h.host.rawFile(file) as string);
  next.host.enrolled = h.host.enrolled;
  return next;
}

describe("damaged policy_cache.json, offline", () => {
  it.each([
    { name: "a null schedule before an enabled one", cache: cacheWith({ schedules: [null, MONDAY] }), reason: "NO_POLICY", event: "RECORDS_DROPPED" },
    { name: "a schedule whose weekday is text", cache: cacheWith({ schedules: [{ ...MONDAY, weekday: "1" }] }), reason: "NO_POLICY", event: "RECORDS_DROPPED" },
    { name: "a schedule of 1e308 minutes", cache: cacheWith({ schedules: [{ ...MONDAY, daily_limit_minutes: 1e308 }] }), reason: "NO_POLICY", event: "RECORDS_DROPPED" },
    { name: "a schedule without its limit", cache: cacheWith({ schedules: [{ id: "mon", weekday: 1, enabled: true }] }), reason: "NO_POLICY", event: "RECORDS_DROPPED" },
    { name: "schedules that are not a list", cache: cacheWith({ schedules: { mon: MONDAY } }), reason: "NO_POLICY", event: "RECORDS_DROPPED" },
    { name: "a null window beside a good one", cache: cacheWith({ scheduleWindows: [null, ...policyState().scheduleWindows] }), reason: "ALLOWED", event: "RECORDS_DROPPED" },
    { name: "a bonus of a billion minutes", cache: cacheWith({ bonusTimes: [{ bonus_date: TODAY, bonus_minutes: 1e9 }] }), reason: "ALLOWED", event: "RECORDS_DROPPED" },
    { name: "a forced lock that is text", cache: cacheWith({ pc: { forced_lock: "false" } }), reason: "FORCED_LOCK", event: "RECORDS_DROPPED" },
    { name: "a checklist item of the wrong types", cache: cacheWith({ checklistItems: [{ id: 7, title: null }] }), reason: "ALLOWED", event: "RECORDS_DROPPED" },
    { name: "controls that are text", cache: cacheWith({ pc: "unlocked" }), reason: "STORED_POLICY_UNUSABLE", event: "POLICY_CACHE_UNREADABLE" },
    { name: "a negative count", cache: cacheWith({ usageDaily: { pc_id: "pc-1", usage_date: TODAY, used_minutes: -500 } }), reason: "STORED_POLICY_UNUSABLE", event: "POLICY_CACHE_UNREADABLE" },
    { name: "no count", cache: cacheWith({ usageDaily: undefined }), reason: "STORED_POLICY_UNUSABLE", event: "POLICY_CACHE_UNREADABLE" },
    { name: "a list instead of an object", cache: [policyState()], reason: "STORED_POLICY_UNUSABLE", event: "POLICY_CACHE_UNREADABLE" },
  ])("$name: $reason, reported, nothing thrown", async ({ cache, reason, event }) => {
    const h = harness({ cache: null, served: null });
    h.host.setFile("policy_cache.json", cache);
    h.service.goOffline(OFFLINE);
    await h.start();
    const s = h.controller.getState();
    expect(s.decision.reason).toBe(reason);
    // The first word to the host is the decision on the damaged file.
    expect(lockCalls(h)).toEqual([reason !== "ALLOWED"]);
    expect(eventsOf(h, event)).toHaveLength(1);
    expect(h.stopped).toEqual([]);
    expect(s.fault).toBeNull();
  });

  it("a bonus of a billion minutes gives none, and the dropped entry is named", async () => {
    const h = harness({ cache: null, served: null });
    h.host.setFile("policy_cache.json", cacheWith({ bonusTimes: [{ bonus_date: TODAY, bonus_minutes: 1e9 }] }));
    h.service.goOffline(OFFLINE);
    await h.start();
    expect(h.controller.getState().decision.remainingMinutes).toBe(120);
    expect(eventsOf(h, "RECORDS_DROPPED")[0]?.metadata).toMatchObject({
      source: "policy_cache.json",
      dropped: [{ list: "bonusTimes", index: 0, problem: '"bonus_minutes" is out of range (1000000000)' }],
    });
  });

  it("a file that does not parse locks with its own reason until the service's policy replaces it", async () => {
    const h = harness({ cache: null, served: null });
    h.host.setRawFile("policy_cache.json", '{"schedules": [');
    h.service.goOffline(OFFLINE);
    await h.start();
    expect(h.controller.getState().decision.reason).toBe("STORED_POLICY_UNUSABLE");
    expect(lockCalls(h)).toEqual([true]);
    // The control poll alone does not replace it: only the whole policy does.
    h.service.goOffline(null);
    h.service.on("client_poll", () => ok({ success: true, pc: { forced_lock: false }, syncedAt: new Date().toISOString() }));
    await h.advance(10_000);
    expect(h.controller.getState().decision.reason).toBe("STORED_POLICY_UNUSABLE");
    h.service.on("get_client_state", () => ok({ ...policyState(), syncedAt: new Date().toISOString() }));
    await h.advance(50_000);
    expect(h.controller.getState().decision.reason).toBe("ALLOWED");
    expect(lockCalls(h).at(-1)).toBe(false);
    expect((h.host.file("policy_cache.json") as ClientState).schedules).toEqual([MONDAY]);
  });

  it("the same checks hold for a service answer: a null schedule keeps its day closed", async () => {
    const h = harness({ served: cacheWith({ schedules: [null, MONDAY] }) as ClientState });
    await h.start();
    expect(h.controller.getState().decision.reason).toBe("NO_POLICY");
    expect(eventsOf(h, "RECORDS_DROPPED")[0]?.metadata).toMatchObject({ source: "get_client_state" });
  });
});

describe("damaged queue files", () => {
  it.each([
    { file: "usage_queue.json", bad: { minutes: "1", usageDate: TODAY }, procedure: "client_increment_usage_daily" as const },
    { file: "usage_log_queue.json", bad: { loggedAt: 5, loggedMinute: null }, procedure: "client_insert_usage_log" as const },
    { file: "checklist_queue.json", bad: { checklistItemId: "item-1", targetDate: TODAY, completed: "yes" }, procedure: "client_complete_checklist" as const },
    { file: "policy_event_queue.json", bad: { eventType: "X", message: "m", metadata: null }, procedure: "client_log_policy_event" as const },
  ])("$file: an entry of the wrong types is dropped and reported, never sent", async ({ file, bad, procedure }) => {
    const h = harness();
    h.host.setFile(file, [{ requestId: "33333333-3333-4333-8333-333333333333", ...bad }]);
    await h.start();
    expect(h.service.callsOf(procedure).filter((p) => p.p_request_id === "33333333-3333-4333-8333-333333333333")).toEqual([]);
    expect(h.host.file(file)).toEqual([]);
    expect(eventsOf(h, "RECORDS_DROPPED")[0]?.metadata).toMatchObject({ source: file, count: 1 });
    expect(h.stopped).toEqual([]);
  });
});

describe("damaged config.json and run_state.json", () => {
  it.each([
    { name: "a numeric pc id", config: { ...CONFIG, pcId: 5 } },
    { name: "a null machine id", config: { ...CONFIG, machineId: null } },
    { name: "an empty pc id", config: { ...CONFIG, pcId: "" } },
    { name: "a list", config: [CONFIG] },
  ])("$name: an enrolled PC shows the setup screen locked and reports it", async ({ config }) => {
    const h = harness({ config: null });
    h.host.setFile("config.json", config);
    h.host.enrolled = true;
    await h.start();
    expect(h.controller.getState().config).toBeNull();
    expect(lockCalls(h)).toEqual([true]);
    expect(eventsOf(h, "REGISTRATION_MISSING")).toEqual([
      { type: "REGISTRATION_MISSING", metadata: expect.objectContaining({ config: "invalid" }) as unknown },
    ]);
    expect(h.stopped).toEqual([]);
  });

  it("a broken registration of a PC that is not enrolled is reported, and the setup screen shows", async () => {
    const h = harness({ config: null });
    h.host.setFile("config.json", { ...CONFIG, guardianId: 42 });
    await h.start();
    expect(lockCalls(h)).toEqual([false]);
    expect(eventsOf(h, "RECORDS_DROPPED")[0]?.metadata).toMatchObject({ source: "config.json", unusable: '"guardianId" is not a text' });
  });

  it.each([
    { name: "a partial minute of 10^12 ms", run: { partialMinute: { pcId: "pc-1", day: TODAY, countedMs: 1e12 } } },
    { name: "members of the wrong types", run: { lastAliveAt: null, offlineMinutes: 1e300, exitApproved: "yes", partialMinute: [] } },
    { name: "a list", run: [1, 2, 3] },
  ])("run_state.json with $name: left out and reported, no minute given", async ({ run }) => {
    const h = harness({ served: null });
    h.host.setFile("run_state.json", run);
    h.service.goOffline(OFFLINE);
    await h.start();
    expect(eventsOf(h, "RECORDS_DROPPED")[0]?.metadata).toMatchObject({ source: "run_state.json" });
    await h.advance(59_999);
    expect(h.controller.getState().state.usageDaily.used_minutes).toBe(0);
    await h.advance(1);
    expect(h.controller.getState().state.usageDaily.used_minutes).toBe(1);
    expect(h.stopped).toEqual([]);
  });
});

describe("a refused identity", () => {
  function refusing(h: Harness, message = "PC_NOT_AUTHORIZED"): void {
    h.service.on("get_client_state", () => fail(message));
    h.service.on("client_poll", () => fail(message));
    h.service.on("client_heartbeat", () => fail(message));
    h.service.on("client_log_policy_event", () => fail(message));
  }

  it.each(["PC_NOT_AUTHORIZED", "PC_NOT_FOUND", 'invalid input syntax for type uuid: "pc-1"'])(
    "three %s in a row: an enrolled PC shows the setup screen locked, however open the cache",
    async (message) => {
      const h = harness({ cache: policyState({ schedules: [{ ...MONDAY, daily_limit_minutes: 1440 }] }) });
      h.host.enrolled = true;
      refusing(h, message);
      await h.start();
      await h.advance(20_000);
      const s = h.controller.getState();
      expect(s.config).toBeNull();
      expect(s.errorText).toMatch(/다시 연결해 주세요/);
      expect(lockCalls(h).at(-1)).toBe(true);
      expect(eventsOf(h, "REGISTRATION_LOST")).toEqual([
        { type: "REGISTRATION_LOST", metadata: expect.objectContaining({ pcId: "pc-1", error: message }) as unknown },
      ]);
      // No minute of the old registration is counted while it is lost.
      await h.advance(5 * 60_000);
      expect(usageCalls(h)).toEqual([]);
    },
  );

  it("a restart does not use the lost registration again, and a new one sends the report", async () => {
    const h = harness();
    h.host.enrolled = true;
    refusing(h);
    await h.start();
    await h.advance(20_000);
    h.controller.dispose();

    const next = restartFrom(h, at(10, 1));
    refusing(next);
    await next.start();
    expect(next.controller.getState().config).toBeNull();
    expect(lockCalls(next)).toEqual([true]);
    // The report made by the first run is still waiting, and nothing was asked with the lost id.
    expect(next.service.calls).toEqual([]);

    next.service.on("register_pc_client", () => ok({ success: true, pc_id: "pc-2", guardian_id: "guardian-1" }));
    next.service.on("get_client_state", () => ok({ ...policyState(), syncedAt: new Date().toISOString() }));
    next.service.on("client_poll", () => ok({ success: true, pc: {}, syncedAt: new Date().toISOString() }));
    next.service.on("client_log_policy_event", () => ok());
    await next.controller.registerPc("거실-PC", "PC-AAAA-BBBB");
    await next.advance(0);
    expect(lockCalls(next).at(-1)).toBe(false);
    expect(next.service.callsOf("client_log_policy_event")).toContainEqual(
      expect.objectContaining({ p_pc_id: "pc-2", p_event_type: "REGISTRATION_LOST" }),
    );
  });

  it("a PC that is not enrolled shows the setup screen", async () => {
    const h = harness();
    refusing(h);
    await h.start();
    await h.advance(20_000);
    expect(h.controller.getState().config).toBeNull();
    expect(lockCalls(h).at(-1)).toBe(false);
  });

  it("a network failure keeps the cached policy and its registration, and counts every minute", async () => {
    const h = harness({ served: null });
    h.host.enrolled = true;
    h.service.goOffline(OFFLINE);
    await h.start();
    await h.advance(10 * 60_000);
    const s = h.controller.getState();
    expect(s.config).toEqual(CONFIG);
    expect(s.decision.reason).toBe("ALLOWED");
    expect(s.state.usageDaily.used_minutes).toBe(10);
    expect(lockCalls(h)).toEqual([false]);
    expect(eventsOf(h, "REGISTRATION_LOST")).toEqual([]);
  });

  it("two refusals with a network failure between them are not three", async () => {
    const h = harness();
    h.host.enrolled = true;
    h.service.on("get_client_state", () => fail("PC_NOT_AUTHORIZED"));
    h.service.on("client_heartbeat", () => fail(OFFLINE));
    let polls = 0;
    h.service.on("client_poll", () => (++polls === 1 ? fail("PC_NOT_AUTHORIZED") : ok({ success: true, pc: {}, syncedAt: new Date().toISOString() })));
    await h.start();
    await h.advance(50_000);
    expect(h.controller.getState().config).toEqual(CONFIG);
  });
});

describe("counting across reloads, sessions and sleep", () => {
  it("a reload or a killed client 45 s into a minute goes on from 45 s", async () => {
    const h = harness({ served: null });
    h.service.goOffline(OFFLINE);
    await h.start();
    await h.advance(45_000);
    h.controller.dispose();

    const next = restartFrom(h, at(10, 0, 45));
    next.service.goOffline(OFFLINE);
    await next.start();
    await next.advance(14_999);
    expect(next.controller.getState().state.usageDaily.used_minutes).toBe(0);
    await next.advance(1);
    expect(next.controller.getState().state.usageDaily.used_minutes).toBe(1);
  });

  it("a partial minute of another day or PC is not carried over", async () => {
    const h = harness({ served: null });
    h.host.setFile("run_state.json", { partialMinute: { pcId: "pc-other", day: TODAY, countedMs: 59_000 } });
    h.service.goOffline(OFFLINE);
    await h.start();
    await h.advance(59_999);
    expect(h.controller.getState().state.usageDaily.used_minutes).toBe(0);
  });

  it("a reload of a locked page never tells the host unlocked, not even before the files are read", async () => {
    const h = harness({ cache: policyState({ pc: { forced_lock: true } }), served: null });
    h.service.goOffline(OFFLINE);
    await h.start();
    h.controller.dispose();
    const next = restartFrom(h, at(10, 0, 30));
    next.service.goOffline(OFFLINE);
    await next.start();
    await next.advance(30_000);
    expect(lockCalls(next)).not.toContain(false);
    expect(lockCalls(next)[0]).toBe(true);
  });

  it("a load that never ends locks after 10 s", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(at(10));
    const base = harness().host;
    const host: Host = {
      invoke: (command, ...args) => (command === "read_app_json" ? new Promise(() => undefined) : base.invoke(command, ...args)),
      listen: (event, handler) => base.listen(event, handler),
    };
    const controller = createController({ host, service: () => harness().service, clock: fakeClock() });
    void controller.start();
    await vi.advanceTimersByTimeAsync(9_999);
    expect(base.callsOf("set_system_lock_mode")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(base.callsOf("set_system_lock_mode")).toEqual([{ locked: true }]);
    controller.dispose();
  });

  it.each([
    { event: "session-changed" as const, away: { state: "locked" }, back: { state: "unlocked" } },
    { event: "session-changed" as const, away: { state: "disconnected" }, back: { state: "connected" } },
    { event: "power-changed" as const, away: { state: "suspend" }, back: { state: "resume" } },
  ])("$event $away.state: no minute until $back.state", async ({ event, away, back }) => {
    const h = harness({ served: null });
    h.service.goOffline(OFFLINE);
    await h.start();
    await h.advance(30_000);
    h.host.emit(event, away);
    await h.advance(10 * 60_000);
    expect(h.controller.getState().state.usageDaily.used_minutes).toBe(0);
    const locksBefore = lockCalls(h).length;
    h.host.emit(event, back);
    // The decision and the lock are sent again at once.
    expect(lockCalls(h).length).toBe(locksBefore + 1);
    await h.advance(29_999);
    expect(h.controller.getState().state.usageDaily.used_minutes).toBe(0);
    await h.advance(1);
    expect(h.controller.getState().state.usageDaily.used_minutes).toBe(1);
  });

  it("payloads the host never sends change nothing", async () => {
    const h = harness({ served: null });
    h.service.goOffline(OFFLINE);
    await h.start();
    for (const payload of [null, "locked", { state: "toString" }, { state: 1 }, []]) {
      h.host.emit("session-changed", payload);
      h.host.emit("power-changed", payload);
      h.host.emit("session-ending", payload);
    }
    await h.advance(60_000);
    expect(h.controller.getState().state.usageDaily.used_minutes).toBe(1);
    expect(h.stopped).toEqual([]);
  });

  it("a resume asks the service at once", async () => {
    const h = harness();
    await h.start();
    const syncs = h.service.callsOf("get_client_state").length;
    h.host.emit("power-changed", { state: "resume" });
    await h.advance(0);
    expect(h.service.callsOf("get_client_state").length).toBe(syncs + 1);
  });

  it.each(["shutdown", "logoff"])("a %s is a clean end: the next start reports no unapproved exit", async (reason) => {
    const h = harness();
    await h.start();
    h.host.emit("session-ending", { reason });
    await h.advance(0);
    h.controller.dispose();
    const next = restartFrom(h, at(10, 5));
    await next.start();
    expect(eventsOf(next, "CLIENT_ENDED_WITHOUT_APPROVAL")).toEqual([]);
  });

  it("a session end that does not come is forgotten: a kill later is reported", async () => {
    const h = harness();
    await h.start();
    h.host.emit("session-ending", { reason: "shutdown" });
    await h.advance(3 * 60_000);
    h.controller.dispose();
    const next = restartFrom(h, at(10, 5));
    await next.start();
    expect(eventsOf(next, "CLIENT_ENDED_WITHOUT_APPROVAL")).toHaveLength(1);
  });
});

describe("the host's incidents and the page's own failures", () => {
  const CRASHED = { id: "5b0f6d1e-8c1a-4e63-9a55-0d8f2b7c1e42", kind: "renderer_failed", seconds: 2, detail: "crashed" };
  const OUTAGE = { id: "0c9d7a11-2b3e-4f55-8a66-7d8e9f0a1b2c", kind: "webview_outage", seconds: 40 };
  const incidentRequestIds = (h: Harness) =>
    h.service
      .callsOf("client_log_policy_event")
      .filter((p) => p.p_event_type === "HOST_INCIDENT")
      .map((p) => p.p_request_id);

  it("reports each incident the host keeps under its own id, names a malformed one, and confirms them only then", async () => {
    const h = harness();
    h.host.incidents = [{ ...CRASHED, at: at(9, 59).toISOString() }, { id: "7", kind: 5, at: "never" }];
    await h.start();
    expect(eventsOf(h, "HOST_INCIDENT")).toEqual([
      { type: "HOST_INCIDENT", metadata: { kind: "renderer_failed", at: at(9, 59).toISOString(), seconds: 2, detail: "crashed" } },
    ]);
    expect(incidentRequestIds(h)).toEqual([CRASHED.id]);
    expect(eventsOf(h, "RECORDS_DROPPED")[0]?.metadata).toMatchObject({ source: "take_host_incidents", count: 1 });
    expect(h.host.callsOf("confirm_host_incidents")).toEqual([{ ids: [CRASHED.id, "7"] }]);
    expect(h.host.incidents).toEqual([]);

    h.host.incidents = [{ ...OUTAGE, at: at(10).toISOString() }];
    await h.advance(60_000);
    expect(eventsOf(h, "HOST_INCIDENT")).toHaveLength(2);
    expect(incidentRequestIds(h)).toEqual([CRASHED.id, OUTAGE.id]);
  });

  // The report could be neither sent nor queued: the host keeps the incident for the next round,
  // which reports it under the same id.
  it("leaves the host's incidents with the host while their reports cannot be kept", async () => {
    const h = harness();
    h.service.goOffline(OFFLINE);
    h.host.failWhen((command, args) =>
      command === "write_app_json" && args.file === "policy_event_queue.json" ? "Disk full (os error 28)" : null,
    );
    h.host.incidents = [{ ...OUTAGE, at: at(9, 59).toISOString() }];
    await h.start();
    expect(h.host.callsOf("confirm_host_incidents")).toEqual([]);
    expect(h.host.incidents).toHaveLength(1);

    h.host.failWhen(null);
    h.service.goOffline(null);
    await h.advance(60_000);
    expect(h.host.callsOf("confirm_host_incidents")).toEqual([{ ids: [OUTAGE.id] }]);
    expect(h.host.incidents).toEqual([]);
    expect(new Set(incidentRequestIds(h))).toEqual(new Set([OUTAGE.id]));
  });

  it("a host that does not know the command changes nothing", async () => {
    const h = harness();
    h.host.failWhen((command) => (command === "take_host_incidents" ? "Unknown command: take_host_incidents" : null));
    await h.start();
    await h.advance(60_000);
    expect(events(h)).toEqual([]);
    expect(h.stopped).toEqual([]);
    expect(h.controller.getState().decision.reason).toBe("ALLOWED");
  });

  it("a failure at the top of the page locks, logs and reports, and stays locked", async () => {
    const h = harness();
    await h.start();
    h.controller.fail(new Error("render failed"));
    await h.advance(0);
    expect(lockCalls(h).at(-1)).toBe(true);
    expect(h.controller.getState().decision.reason).toBe("CLIENT_FAULT");
    expect(h.host.logs).toContainEqual({ message: "Interface failure; the PC stays locked.", metadata: { error: "render failed" } });
    expect(eventsOf(h, "CLIENT_FAULT")).toHaveLength(1);
    await h.advance(5 * 60_000);
    expect(lockCalls(h).at(-1)).toBe(true);
    expect(h.controller.getState().decision.allowed).toBe(false);
    expect(usageCalls(h)).toEqual([]);
  });

  it("a load that throws ends locked rather than silent", async () => {
    const h = harness();
    h.host.failWhen((command) => (command === "get_enrolment_state" ? "no" : null));
    // A host whose answer breaks the page's own code.
    const invoke = h.host.invoke.bind(h.host);
    const broken: unknown = { get pcId(): string { throw new Error("getter"); } };
    h.host.invoke = ((command: Parameters<Host["invoke"]>[0], args?: never) =>
      command === "read_app_json" ? Promise.resolve(broken) : invoke(command, args as never)) as Host["invoke"];
    await h.start();
    expect(lockCalls(h).at(-1)).toBe(true);
    expect(h.controller.getState().fault).toBe("getter");
  });
});
