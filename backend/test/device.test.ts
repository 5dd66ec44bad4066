import { randomUUID } from "node:crypto";
import { beforeAll, describe, expect, it } from "vitest";
import { admin, dayKey, deviceArgs, newDevice, rpc, serviceInstant, serviceNow, today, tomorrow, weekdayOf, type Device } from "./helpers";

const ISO_MS = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;
const minuteOf = (at: Date) => new Date(Math.floor(at.getTime() / 60_000) * 60_000).toISOString();

// Every device procedure with arguments that would succeed for the device.
const deviceCalls = (d: Device, itemId: string): [string, Record<string, unknown>][] => [
  ["get_client_state", { ...deviceArgs(d), p_target_date: today() }],
  ["get_client_control_state", deviceArgs(d)],
  ["client_heartbeat", deviceArgs(d)],
  ["client_increment_usage_daily", { ...deviceArgs(d), p_usage_date: today(), p_minutes: 1 }],
  [
    "client_insert_usage_log",
    {
      ...deviceArgs(d),
      p_logged_at: serviceInstant(5).toISOString(),
      p_logged_minute: minuteOf(serviceInstant(5)),
      p_process_name: "notepad.exe",
      p_window_title: "memo",
      p_url: null,
      p_domain: null,
    },
  ],
  [
    "client_complete_checklist",
    { ...deviceArgs(d), p_checklist_item_id: itemId, p_target_date: today(), p_completed: true },
  ],
  [
    "client_log_policy_event",
    { ...deviceArgs(d), p_event_type: "EXIT_AUTH_FAILED", p_message: "Guardian exit authentication failed.", p_metadata: { email: "a@b.c" } },
  ],
];

describe("device procedures", () => {
  let device: Device;
  let other: Device;
  let itemId: string;

  beforeAll(async () => {
    device = await newDevice();
    other = await newDevice();
    itemId = await admin("add-checklist-item", device.pcId, "숙제");
  });

  it("answer the device that proves itself", async () => {
    for (const [fn, args] of deviceCalls(device, itemId)) {
      const res = await rpc(fn, args);
      expect([fn, res.status < 300]).toEqual([fn, true]);
    }
  });

  it("refuse a wrong machine id, another PC's machine id and an unknown pc id", async () => {
    const strangers: [string, Device][] = [
      ["wrong machine id", { ...device, machineId: randomUUID() }],
      ["machine id of another PC", { ...device, machineId: other.machineId }],
      ["unknown pc id", { ...device, pcId: randomUUID() }],
      ["empty machine id", { ...device, machineId: "" }],
    ];
    for (const [label, stranger] of strangers) {
      for (const [fn, args] of deviceCalls(stranger, itemId)) {
        const res = await rpc(fn, args);
        expect([label, fn, res.status, res.body?.message]).toEqual([label, fn, 400, "PC_NOT_AUTHORIZED"]);
      }
    }
  });

  it("leave nothing behind when refused", async () => {
    const fresh = await newDevice();
    const stranger = { ...fresh, machineId: randomUUID() };
    await rpc("client_increment_usage_daily", { ...deviceArgs(stranger), p_usage_date: today(), p_minutes: 5 });
    await rpc("client_heartbeat", deviceArgs(stranger));
    const state = await rpc("get_client_state", { ...deviceArgs(fresh), p_target_date: today() });
    expect(state.body.usageDaily.used_minutes).toBe(0);
    expect(state.body.pc.last_seen_at).toBeNull();
  });
});

describe("get_client_state", () => {
  it("answers every member of the client state for the given date", async () => {
    const d = await newDevice();
    const date = today();
    const yesterday = dayKey(-1);
    const day = weekdayOf(date);
    const otherDays = [0, 1, 2, 3, 4, 5, 6].filter((w) => w !== day);
    await admin("set-schedule", d.pcId, String(day), "120", "09:00-12:00", "13:30-21:00");
    await admin("set-schedule", d.pcId, String(otherDays[0]), "60", "off");
    await admin("add-bonus", d.pcId, "30", date);
    await admin("add-bonus", d.pcId, "15", yesterday);
    const everyDay = await admin("add-checklist-item", d.pcId, "양치하기", "저녁 먹고");
    const todaysWeekdayOnly = await admin("add-checklist-item", d.pcId, "숙제", "", String(day));
    await admin("add-checklist-item", d.pcId, "청소", "", otherDays.join(","));
    await rpc("client_increment_usage_daily", { ...deviceArgs(d), p_usage_date: date, p_minutes: 7 });
    await rpc("client_increment_usage_daily", { ...deviceArgs(d), p_usage_date: yesterday, p_minutes: 50 });
    await rpc("client_complete_checklist", {
      ...deviceArgs(d),
      p_checklist_item_id: todaysWeekdayOnly,
      p_target_date: date,
      p_completed: true,
    });

    const res = await rpc("get_client_state", { ...deviceArgs(d), p_target_date: date });
    expect(res.status).toBe(200);
    const s = res.body;
    expect(Object.keys(s).sort()).toEqual(
      ["bonusTimes", "checklistItems", "checklistLogs", "message", "pc", "programGroups", "programUsage", "pushTopic", "scheduleWindows", "schedules", "success", "syncedAt", "usageDaily"].sort(),
    );
    expect(s.success).toBe(true);
    expect(typeof s.message).toBe("string");
    expect(s.syncedAt).toMatch(ISO_MS);
    expect(Math.abs(Date.parse(s.syncedAt) - serviceNow().getTime())).toBeLessThan(5 * 60_000);
    expect(s.pc).toMatchObject({ id: d.pcId, name: "Kid PC", forced_lock: false });

    const byWeekday = Object.fromEntries(s.schedules.map((x: any) => [x.weekday, x]));
    expect(byWeekday[day]).toMatchObject({ enabled: true, daily_limit_minutes: 120 });
    expect(byWeekday[otherDays[0]]).toMatchObject({ enabled: false, daily_limit_minutes: 60 });
    expect(typeof byWeekday[day].id).toBe("string");
    expect(s.scheduleWindows.filter((w: any) => w.schedule_id === byWeekday[day].id).map((w: any) => [w.start_time, w.end_time])).toEqual([
      ["09:00:00", "12:00:00"],
      ["13:30:00", "21:00:00"],
    ]);
    expect(s.bonusTimes.map((b: any) => [b.bonus_date, b.bonus_minutes])).toEqual([[date, 30]]);
    expect(s.usageDaily).toEqual({ pc_id: d.pcId, usage_date: date, used_minutes: 7 });
    expect(s.checklistItems).toEqual([
      { id: everyDay, title: "양치하기", description: "저녁 먹고" },
      { id: todaysWeekdayOnly, title: "숙제" },
    ]);
    expect(s.checklistLogs).toEqual([
      {
        id: expect.any(String),
        checklist_item_id: todaysWeekdayOnly,
        pc_id: d.pcId,
        target_date: date,
        completed: true,
        completed_at: expect.stringMatching(ISO_MS),
      },
    ]);
  });

  it("gives zero minutes and empty lists for a day without records", async () => {
    const d = await newDevice();
    const res = await rpc("get_client_state", { ...deviceArgs(d), p_target_date: tomorrow() });
    expect(res.body).toMatchObject({
      success: true,
      schedules: [],
      scheduleWindows: [],
      bonusTimes: [],
      checklistItems: [],
      checklistLogs: [],
      usageDaily: { pc_id: d.pcId, usage_date: tomorrow(), used_minutes: 0 },
    });
  });

  it("follows the forced lock, as does get_client_control_state", async () => {
    const d = await newDevice();
    for (const [setting, expected] of [["on", true], ["off", false], ["on", true]] as const) {
      await admin("forced-lock", d.pcId, setting);
      const full = await rpc("get_client_state", { ...deviceArgs(d), p_target_date: today() });
      const control = await rpc("get_client_control_state", deviceArgs(d));
      expect(full.body.pc.forced_lock).toBe(expected);
      expect(control.status).toBe(200);
      expect(Object.keys(control.body).sort()).toEqual(["pc", "success", "syncedAt"]);
      expect(control.body).toMatchObject({ success: true, pc: { id: d.pcId, forced_lock: expected } });
      expect(control.body.syncedAt).toMatch(ISO_MS);
    }
  });
});

describe("client_increment_usage_daily", () => {
  it("adds 200 parallel minutes without losing one", async () => {
    const d = await newDevice();
    const date = today();
    const calls = Array.from({ length: 200 }, () =>
      rpc("client_increment_usage_daily", { ...deviceArgs(d), p_usage_date: date, p_minutes: 1 }),
    );
    const results = await Promise.all(calls);
    expect(results.filter((r) => r.status !== 204)).toEqual([]);
    const state = await rpc("get_client_state", { ...deviceArgs(d), p_target_date: date });
    expect(state.body.usageDaily.used_minutes).toBe(200);
    const usage = JSON.parse(await admin("usage", d.pcId, date, date));
    expect(usage).toEqual([{ usage_date: date, used_minutes: 200 }]);
  });

  it.each([
    ["zero minutes", { p_minutes: 0 }, "INVALID_MINUTES"],
    ["negative minutes", { p_minutes: -5 }, "INVALID_MINUTES"],
    ["more than a day", { p_minutes: 1441 }, "INVALID_MINUTES"],
    ["minutes as text", { p_minutes: "one" }, /integer/],
    ["a date that is no date", { p_usage_date: "2026-02-30" }, /date/],
    ["no date", { p_usage_date: null }, "INVALID_USAGE_DATE"],
  ])("refuses %s and counts nothing", async (_label, override, message) => {
    const d = await newDevice();
    const res = await rpc("client_increment_usage_daily", {
      ...deviceArgs(d),
      p_usage_date: today(),
      p_minutes: 1,
      ...override,
    });
    expect(res.status).toBe(400);
    expect(res.body.message).toMatch(message);
    const state = await rpc("get_client_state", { ...deviceArgs(d), p_target_date: today() });
    expect(state.body.usageDaily.used_minutes).toBe(0);
  });
});

describe("reports", () => {
  it("stores activity rows with and without url and domain", async () => {
    const d = await newDevice();
    // Four instants a second apart within one minute an hour before the service's now.
    const minute = minuteOf(serviceInstant(60));
    const at = (second: number) => new Date(Date.parse(minute) + second * 1000).toISOString();
    const base = { ...deviceArgs(d), p_logged_minute: minute, p_process_name: "chrome.exe", p_window_title: "유튜브" };
    const sent = [
      { ...base, p_logged_at: at(3), p_url: "https://www.youtube.com/watch?v=1", p_domain: "www.youtube.com" },
      { ...base, p_logged_at: at(4), p_url: null, p_domain: null },
      { ...base, p_logged_at: at(5), p_process_name: "", p_window_title: null },
    ];
    for (const args of sent) expect((await rpc("client_insert_usage_log", args)).status).toBe(204);
    // url and domain may be left out entirely
    const { p_url: _u, p_domain: _d, ...withoutUrl } = sent[1];
    expect((await rpc("client_insert_usage_log", { ...withoutUrl, p_logged_at: at(6) })).status).toBe(204);

    const rows = JSON.parse(await admin("activity", d.pcId, "10"));
    expect(rows.map((r: any) => [r.logged_at, r.process_name, r.window_title, r.url, r.domain])).toEqual([
      [at(6), "chrome.exe", "유튜브", null, null],
      [at(5), "unknown", "", null, null],
      [at(4), "chrome.exe", "유튜브", null, null],
      [at(3), "chrome.exe", "유튜브", "https://www.youtube.com/watch?v=1", "www.youtube.com"],
    ]);
    expect(rows[0].logged_minute).toBe(minute);
  });

  it("keeps one checklist log per item and day, with the last value", async () => {
    const d = await newDevice();
    const item = await admin("add-checklist-item", d.pcId, "책 읽기");
    const date = today();
    const send = (completed: boolean) =>
      rpc("client_complete_checklist", { ...deviceArgs(d), p_checklist_item_id: item, p_target_date: date, p_completed: completed });
    expect((await send(true)).status).toBe(204);
    expect((await send(false)).status).toBe(204);
    let logs = (await rpc("get_client_state", { ...deviceArgs(d), p_target_date: date })).body.checklistLogs;
    expect(logs).toHaveLength(1);
    expect(logs[0]).toMatchObject({ checklist_item_id: item, completed: false, completed_at: null });
    expect((await send(true)).status).toBe(204);
    logs = (await rpc("get_client_state", { ...deviceArgs(d), p_target_date: date })).body.checklistLogs;
    expect(logs).toEqual([expect.objectContaining({ completed: true, completed_at: expect.stringMatching(ISO_MS) })]);
  });

  it("refuses a checklist item of another PC and accepts one that was just removed", async () => {
    const d = await newDevice();
    const other = await newDevice();
    const foreign = await admin("add-checklist-item", other.pcId, "남의 항목");
    const own = await admin("add-checklist-item", d.pcId, "내 항목");
    const complete = (item: string) =>
      rpc("client_complete_checklist", { ...deviceArgs(d), p_checklist_item_id: item, p_target_date: today(), p_completed: true });
    const refused = await complete(foreign);
    expect([refused.status, refused.body.message]).toEqual([400, "CHECKLIST_ITEM_NOT_FOUND"]);
    expect((await complete(randomUUID())).status).toBe(400);

    await admin("remove-checklist-item", own);
    const state = await rpc("get_client_state", { ...deviceArgs(d), p_target_date: today() });
    expect(state.body.checklistItems).toEqual([]);
    expect((await complete(own)).status).toBe(204);
  });

  it("records policy events and refuses metadata that is not an object", async () => {
    const d = await newDevice();
    const ok = await rpc("client_log_policy_event", {
      ...deviceArgs(d),
      p_event_type: "EXIT_AUTH_SUCCEEDED",
      p_message: "Guardian exit authentication succeeded.",
      p_metadata: { email: "mom@example.com" },
    });
    expect(ok.status).toBe(204);
    for (const [metadata, status] of [[["x"], 400], ["text", 400]] as const) {
      const res = await rpc("client_log_policy_event", { ...deviceArgs(d), p_event_type: "X", p_message: "m", p_metadata: metadata });
      expect([JSON.stringify(metadata), res.status]).toEqual([JSON.stringify(metadata), status]);
    }
    const events = JSON.parse(await admin("events", d.pcId));
    expect(events).toEqual([
      {
        event_type: "EXIT_AUTH_SUCCEEDED",
        message: "Guardian exit authentication succeeded.",
        metadata: { email: "mom@example.com" },
        source: "device",
        created_at: expect.stringMatching(ISO_MS),
      },
    ]);
  });

  it("marks the PC as seen on a heartbeat", async () => {
    const d = await newDevice();
    expect((await rpc("client_heartbeat", deviceArgs(d))).status).toBe(204);
    const control = await rpc("get_client_control_state", deviceArgs(d));
    expect(control.body.pc.last_seen_at).toMatch(ISO_MS);
  });
});
