// The child's ways to more time than the guardian allows — the wall clock, the
// system's time zone, pausing tricks, midnight, a deleted registration, edited
// files — played against the controller with a fake clock.
import { afterEach, describe, expect, it, vi } from "vitest";
import { CONFIG, at, harness, policyState } from "./testing/harness";
import { events, eventsOf } from "./testing/events";
import { ok } from "./testing/fakeService";

afterEach(() => {
  vi.useRealTimers();
});

const HOUR = 3_600_000;

type Harness = ReturnType<typeof harness>;

// Matchers typed as what they stand for, so the expected values stay typed.
function containing(members: Record<string, unknown>): Record<string, unknown> {
  const matcher: unknown = expect.objectContaining(members);
  return matcher as Record<string, unknown>;
}
function matching(pattern: RegExp): string {
  const matcher: unknown = expect.stringMatching(pattern);
  return matcher as string;
}

describe("wall clock", () => {
  it.each([
    { jump: +3 * HOUR, name: "3 h forward", wouldBe: "OUTSIDE_ALLOWED_WINDOW" },
    { jump: -3 * HOUR, name: "3 h back", wouldBe: "OUTSIDE_ALLOWED_WINDOW" },
  ])("set $name while running offline is not believed, and is reported", async ({ jump }) => {
    // 16:00 + 3 h is past the 18:00 window end; 08:00 - 3 h ... is before its start.
    const h = harness({ now: jump > 0 ? at(16) : at(10), served: null });
    h.service.goOffline("TypeError: Failed to fetch");
    await h.start();
    const before = h.controller.getState().clock.getTime();
    h.clock.skewMs = jump;
    await h.advance(15_000);
    const s = h.controller.getState();
    expect(s.clock.getTime()).toBe(before + 15_000);
    expect(s.decision.reason).toBe("ALLOWED");
    expect(eventsOf(h, "CLOCK_CHANGED")).toEqual([
      { type: "CLOCK_CHANGED", metadata: containing({ jumpSeconds: jump / 1000, seenBy: "wall" }) },
    ]);
    // Later ticks go on with monotonic time and report nothing new.
    await h.advance(60_000);
    expect(h.controller.getState().clock.getTime()).toBe(before + 75_000);
    expect(eventsOf(h, "CLOCK_CHANGED")).toHaveLength(1);
  });

  it("follows the service's time online, whatever the wall clock says", async () => {
    const h = harness({ now: at(16, 30) });
    await h.start();
    h.clock.skewMs = -8 * HOUR; // 08:30: before the window
    await h.advance(15_000);
    expect(h.controller.getState().decision.reason).toBe("ALLOWED");
    expect(h.controller.getState().clock.getTime()).toBe(at(16, 30, 15).getTime());
  });

  it("offline start with the clock set back behind the last service answer: the known time is used and reported", async () => {
    // The cache was written by the service at 09:00; the wall clock now says 06:00 (really 10:00).
    const h = harness({ now: at(10), served: null, clock: (c) => (c.skewMs = -4 * HOUR) });
    h.service.goOffline("TypeError: Failed to fetch");
    await h.start();
    const s = h.controller.getState();
    expect(s.clock.getTime()).toBe(at(9).getTime());
    expect(s.decision.reason).toBe("ALLOWED");
    expect(eventsOf(h, "CLOCK_CHANGED")).toEqual([
      { type: "CLOCK_CHANGED", metadata: containing({ jumpSeconds: -3 * 3600, seenBy: "wall" }) },
    ]);
    // Back online, the service's time takes over.
    h.service.goOffline(null);
    h.service.on("client_poll", () => ok({ success: true, pc: {}, syncedAt: new Date().toISOString() }));
    await h.advance(15_000);
    expect(h.controller.getState().clock.getTime()).toBe(at(10, 0, 15).getTime());
  });

  it("offline start with the clock set forward: reported against the service's time once online", async () => {
    const h = harness({ now: at(10), served: null, clock: (c) => (c.skewMs = 20 * HOUR) });
    h.service.goOffline("TypeError: Failed to fetch");
    await h.start();
    h.service.goOffline(null);
    h.service.on("client_poll", () => ok({ success: true, pc: {}, syncedAt: new Date().toISOString() }));
    await h.advance(15_000);
    expect(h.controller.getState().clock.getTime()).toBe(at(10, 0, 15).getTime());
    expect(eventsOf(h, "CLOCK_CHANGED")).toEqual([
      { type: "CLOCK_CHANGED", metadata: containing({ jumpSeconds: 20 * 3600, seenBy: "service" }) },
    ]);
  });
});

describe("time zone", () => {
  it("windows and dates follow the guardian's zone, not the system's", async () => {
    // 10:00 Monday in Seoul is 20:00 Sunday in New York: no rule for Sunday.
    const state = policyState({ pc: { forced_lock: false, time_zone: "America/New_York" } });
    const h = harness({ cache: state });
    await h.start();
    const s = h.controller.getState();
    expect(s.timeZone).toBe("America/New_York");
    expect(s.decision.reason).toBe("NO_POLICY");
    expect(h.service.callsOf("get_client_state")[0]?.p_target_date).toBe("2026-01-04");
  });

  it("a change of the system's zone changes no decision and is reported", async () => {
    const state = policyState({ pc: { forced_lock: false, time_zone: "Asia/Seoul" } });
    const h = harness({ cache: state });
    await h.start();
    h.clock.zone = "Pacific/Kiritimati";
    await h.advance(15_000);
    expect(h.controller.getState().decision.reason).toBe("ALLOWED");
    expect(eventsOf(h, "TIME_ZONE_CHANGED")).toEqual([
      { type: "TIME_ZONE_CHANGED", metadata: { from: "Asia/Seoul", to: "Pacific/Kiritimati" } },
    ]);
  });

  it("a zone changed while the client was not running is reported at the next start", async () => {
    const h = harness();
    h.host.setFile("run_state.json", { lastAliveAt: at(9).toISOString(), exitApproved: true, systemZone: "Europe/Paris" });
    await h.start();
    expect(eventsOf(h, "TIME_ZONE_CHANGED")).toEqual([
      { type: "TIME_ZONE_CHANGED", metadata: { from: "Europe/Paris", to: "Asia/Seoul" } },
    ]);
  });
});

describe("exact usage", () => {
  it("pausing and resuming every 50 s for an hour counts exactly the allowed seconds", async () => {
    const h = harness({ served: null });
    await h.start();
    for (let i = 0; i < 36; i++) {
      await h.advance(50_000);
      h.controller.pause();
      await h.advance(50_000);
      h.controller.resume();
    }
    // 36 × 50 s of use = 30 minutes.
    expect(h.service.callsOf("client_increment_usage_daily")).toHaveLength(30);
    expect(h.controller.getState().state.usageDaily.used_minutes).toBe(30);
  });

  it("offline across midnight: the new day starts at 0 and the queued minutes keep their own date", async () => {
    const tuesday = { id: "tue", weekday: 2, enabled: true, daily_limit_minutes: 120 };
    const state = policyState({
      schedules: [{ id: "mon", weekday: 1, enabled: true, daily_limit_minutes: 120 }, tuesday],
      scheduleWindows: [
        { schedule_id: "mon", start_time: "00:00:00", end_time: "24:00:00" },
        { schedule_id: "tue", start_time: "00:00:00", end_time: "24:00:00" },
      ],
      usageDaily: { pc_id: "pc-1", usage_date: "2026-01-05", used_minutes: 119 },
    });
    const h = harness({ now: at(23, 58), cache: state, served: null });
    h.service.goOffline("TypeError: Failed to fetch");
    await h.start();
    await h.advance(75_000); // 23:59:15: the 120th minute is used
    expect(h.controller.getState().decision.reason).toBe("DAILY_LIMIT_EXCEEDED");
    await h.advance(45_000); // 00:00:00, the first tick of Tuesday
    const s = h.controller.getState();
    expect(s.decision).toEqual({ allowed: true, reason: "ALLOWED", remainingMinutes: 120 });
    expect(s.state.usageDaily).toEqual({ pc_id: "pc-1", usage_date: "2026-01-06", used_minutes: 0 });
    await h.advance(60_000);
    expect(h.host.file("usage_queue.json")).toEqual([
      { requestId: expect.any(String) as unknown, usageDate: "2026-01-05", minutes: 1 },
      { requestId: expect.any(String) as unknown, usageDate: "2026-01-06", minutes: 1 },
    ]);
  });

  it("a cached count of another day counts as 0", async () => {
    const h = harness({
      cache: policyState({ usageDaily: { pc_id: "pc-1", usage_date: "2026-01-04", used_minutes: 500 } }),
      served: null,
    });
    await h.start();
    expect(h.controller.getState().decision).toEqual({ allowed: true, reason: "ALLOWED", remainingMinutes: 120 });
  });
});

describe("enrolled PC without a registration", () => {
  it.each([
    { name: "deleted", setup: () => undefined, config: "missing" },
    { name: "cut short", setup: (h: Harness) => h.host.setRawFile("config.json", '{"pcId": "pc-'), config: "unreadable" },
    { name: "emptied of its ids", setup: (h: Harness) => h.host.setFile("config.json", {}), config: "invalid" },
  ])("with config.json $name locks the PC until a guardian registers it", async ({ setup, config }) => {
    const h = harness({ config: null, cache: null });
    h.host.enrolled = true;
    setup(h);
    await h.start();
    expect(h.controller.getState()).toMatchObject({ config: null, enrolled: true });
    const locks = () => h.host.callsOf("set_system_lock_mode").map((a) => a.locked);
    expect(locks().at(-1)).toBe(true);
    await h.advance(10_000);
    expect(locks().slice(-2)).toEqual([true, true]);
    expect(events(h)).toEqual([
      { type: "REGISTRATION_MISSING", metadata: containing({ config }) },
    ]);

    // Queued with its own request id, so a resend is the same event at the service.
    const queued = h.host.file("policy_event_queue.json") as Array<{ requestId: string }>;
    expect(queued[0]?.requestId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);

    // A guardian's code frees it; the report reaches the service with the new registration.
    h.service.on("register_pc_client", () => ok({ success: true, pc_id: "pc-9", guardian_id: "g-9" }));
    h.service.on("get_client_state", () => ok({ ...policyState(), syncedAt: new Date().toISOString() }));
    await h.controller.registerPc("거실-PC", "PC-AAAA-BBBB");
    await h.advance(0);
    expect(locks().at(-1)).toBe(false);
    expect(h.service.callsOf("client_log_policy_event")).toEqual([
      containing({ p_pc_id: "pc-9", p_event_type: "REGISTRATION_MISSING", p_request_id: queued[0]?.requestId }),
    ]);
    expect(h.host.file("policy_event_queue.json")).toEqual([]);
  });

  it("without the marker an unregistered client stays unlocked", async () => {
    const h = harness({ config: null, cache: null });
    await h.start();
    await h.advance(10_000);
    expect(h.host.callsOf("set_system_lock_mode").map((a) => a.locked)).toEqual([false]);
    expect(events(h)).toEqual([]);
  });
});

describe("reports of what happened while nobody watched", () => {
  it("a client that ended without an approved exit is reported with how long it was gone", async () => {
    const h = harness();
    h.host.setFile("run_state.json", { lastAliveAt: at(8).toISOString(), exitApproved: false, systemZone: "Asia/Seoul" });
    await h.start();
    expect(eventsOf(h, "CLIENT_ENDED_WITHOUT_APPROVAL")).toEqual([
      {
        type: "CLIENT_ENDED_WITHOUT_APPROVAL",
        metadata: { lastAliveAt: at(8).toISOString(), goneSeconds: 2 * 3600 },
      },
    ]);
  });

  describe("the watchdog's record", () => {
    const unix = (date: Date) => Math.floor(date.getTime() / 1000);

    it("reports each unapproved end and a forced log-off although run_state.json was deleted or says approved", async () => {
      const h = harness();
      h.host.setFile("run_state.json", { lastAliveAt: at(9).toISOString(), exitApproved: true, systemZone: "Asia/Seoul" });
      h.host.runRecord = {
        ends: [
          { lastAliveAt: unix(at(8)), backAt: unix(at(8)) + 40, goneSeconds: 40, approved: false },
          { lastAliveAt: unix(at(9)), backAt: unix(at(9)) + 900, goneSeconds: 900, approved: true },
          {
            lastAliveAt: unix(at(9)) + 1000,
            backAt: unix(at(10)),
            goneSeconds: unix(at(10)) - unix(at(9)) - 1000,
            approved: false,
            loggedOffAt: unix(at(9)) + 1090,
          },
        ],
        events: [],
      };
      await h.start();
      expect(eventsOf(h, "CLIENT_ENDED_WITHOUT_APPROVAL")).toEqual([
        {
          type: "CLIENT_ENDED_WITHOUT_APPROVAL",
          metadata: { lastAliveAt: at(8).toISOString(), goneSeconds: 40, recordedBy: "watchdog" },
        },
        {
          type: "CLIENT_ENDED_WITHOUT_APPROVAL",
          metadata: {
            lastAliveAt: new Date((unix(at(9)) + 1000) * 1000).toISOString(),
            goneSeconds: unix(at(10)) - unix(at(9)) - 1000,
            recordedBy: "watchdog",
          },
        },
      ]);
      expect(eventsOf(h, "SESSION_LOGGED_OFF_WITHOUT_CLIENT")).toEqual([
        {
          type: "SESSION_LOGGED_OFF_WITHOUT_CLIENT",
          metadata: {
            loggedOffAt: new Date((unix(at(9)) + 1090) * 1000).toISOString(),
            lastAliveAt: new Date((unix(at(9)) + 1000) * 1000).toISOString(),
          },
        },
      ]);
    });

    it("an empty record reports nothing, whatever run_state.json says", async () => {
      const h = harness();
      h.host.setFile("run_state.json", { lastAliveAt: at(8).toISOString(), exitApproved: false, systemZone: "Asia/Seoul" });
      h.host.runRecord = { ends: [], events: [] };
      await h.start();
      expect(eventsOf(h, "CLIENT_ENDED_WITHOUT_APPROVAL")).toEqual([]);
    });

    it("reports the safe boot and other-account events it hands out, with their time and account", async () => {
      const h = harness();
      // A run_state.json the child wrote decides nothing about them.
      h.host.setFile("run_state.json", { lastAliveAt: at(9).toISOString(), serviceEventsUpTo: unix(at(12)) });
      h.host.runRecord = {
        ends: [],
        events: [
          { type: "SAFE_BOOT", at: unix(at(7)) },
          { type: "OTHER_ACCOUNT_SIGNED_IN", at: unix(at(8)), account: "PC\\sibling" },
          { type: "SOMETHING_ELSE", at: unix(at(8)) },
        ],
      };
      await h.start();
      expect(eventsOf(h, "SAFE_BOOT")).toEqual([{ type: "SAFE_BOOT", metadata: { at: at(7).toISOString() } }]);
      expect(eventsOf(h, "OTHER_ACCOUNT_SIGNED_IN")).toEqual([
        { type: "OTHER_ACCOUNT_SIGNED_IN", metadata: { at: at(8).toISOString(), account: "PC\\sibling" } },
      ]);
      expect(eventsOf(h, "SOMETHING_ELSE")).toEqual([]);
    });
  });

  it("an approved exit is recorded before the client ends, so the next start reports nothing", async () => {
    const h = harness();
    h.service.signInAs("guardian-1");
    await h.start();
    await h.controller.submitExitAuth("mom@example.com", "pw");
    const writes = h.host.calls.filter((c) => c.command === "write_app_json" && c.args.file === "run_state.json");
    expect(writes.at(-1)?.args.value).toMatchObject({ exitApproved: true });
    expect(h.host.calls.findIndex((c) => c.command === "approved_exit")).toBeGreaterThan(
      h.host.calls.indexOf(writes.at(-1)!),
    );

    const next = harness({ now: at(11) });
    next.host.setFile("run_state.json", h.host.file("run_state.json"));
    await next.start();
    expect(eventsOf(next, "CLIENT_ENDED_WITHOUT_APPROVAL")).toEqual([]);
  });

  it("an offline period is reported with its length and the minutes used meanwhile", async () => {
    const h = harness({ served: null });
    h.service.goOffline("TypeError: Failed to fetch");
    await h.start();
    await h.advance(5 * 60_000);
    // The child empties the queue; the guardian still hears of the minutes.
    h.host.setFile("usage_queue.json", []);
    h.service.goOffline(null);
    h.service.on("client_poll", () => ok({ success: true, pc: {}, syncedAt: new Date().toISOString() }));
    await h.advance(10_000);
    expect(eventsOf(h, "OFFLINE_PERIOD")).toEqual([
      {
        type: "OFFLINE_PERIOD",
        metadata: { offlineSince: at(10).toISOString(), offlineSeconds: 310, minutesUsed: 5 },
      },
    ]);
  });

  it("a policy cache edited for more time holds only offline: the guardian hears of the minutes, the service's policy returns", async () => {
    const guardians = policyState({ schedules: [{ id: "mon", weekday: 1, enabled: true, daily_limit_minutes: 0 }] });
    const edited = policyState({ schedules: [{ id: "mon", weekday: 1, enabled: true, daily_limit_minutes: 1440 }] });
    const h = harness({ cache: edited, served: guardians });
    h.service.goOffline("TypeError: Failed to fetch");
    await h.start();
    await h.advance(5 * 60_000);
    h.service.goOffline(null);
    await h.advance(60_000);
    expect(eventsOf(h, "OFFLINE_PERIOD")).toEqual([
      { type: "OFFLINE_PERIOD", metadata: containing({ minutesUsed: 5 }) },
    ]);
    const sentMinutes = h.service.calls.filter((c) => c.name === "client_increment_usage_daily" && c.failed === false);
    expect(sentMinutes.length).toBeGreaterThanOrEqual(5);
    expect(h.controller.getState().decision.allowed).toBe(false);
    expect(h.host.file("policy_cache.json")).toMatchObject({ schedules: guardians.schedules });
  });

  it.each([
    { file: "policy_cache.json", type: "POLICY_CACHE_UNREADABLE" },
    { file: "usage_queue.json", type: "QUEUE_UNREADABLE" },
  ])("$file that does not parse is reported once", async ({ file, type }) => {
    const h = harness();
    h.host.setRawFile(file, '[{"usageDate": "2026-01-05", "minu');
    await h.start();
    await h.advance(120_000);
    expect(eventsOf(h, type)).toEqual([
      { type, metadata: containing({ error: matching(/JSON/) }) },
    ]);
  });
});

describe("the registration's guardianId", () => {
  it("is not what approves an exit: the service's answer is", async () => {
    const h = harness({ config: { ...CONFIG, guardianId: "child-account" } });
    h.service.signInAs("child-account", false);
    await h.start();
    await expect(h.controller.submitExitAuth("kid@example.com", "kid-pw")).resolves.toBe("rejected");
    expect(h.service.signIns).toEqual([{ email: "kid@example.com", pcId: "pc-1" }]);
    expect(h.host.callsOf("approved_exit")).toEqual([]);
  });
});
