// Reports counted once per request id, bounded by the service's own clock,
// read procedures as POST only, and the registration attempt limit.
import { randomUUID } from "node:crypto";
import { describe, expect, it } from "vitest";
import { BASE_URL, KEY, admin, dayKey, deviceArgs, newDevice, newGuardian, rpc, serviceNow, sql, today, type Device } from "./helpers";

const usageOf = async (d: Device, date: string) =>
  Number((await sql("select coalesce(sum(used_minutes), 0) from norvik.usage_daily where pc_id = :'pc' and usage_date = :'date'", { pc: d.pcId, date })) || 0);
const count = async (table: string, d: Device) =>
  Number(await sql(`select count(*) from norvik.${table} where pc_id = :'pc'`, { pc: d.pcId }));
const minutesFromNow = (m: number) => new Date(serviceNow().getTime() + m * 60_000).toISOString();

async function itemOf(d: Device): Promise<string> {
  return admin("add-checklist-item", d.pcId, "숙제");
}

describe("request ids", () => {
  const reports: Array<[string, (d: Device, item: string) => Record<string, unknown>, (d: Device) => Promise<number>]> = [
    ["client_increment_usage_daily", (d) => ({ ...deviceArgs(d), p_usage_date: today(), p_minutes: 1 }), (d) => usageOf(d, today())],
    [
      "client_insert_usage_log",
      (d) => ({
        ...deviceArgs(d),
        p_logged_at: minutesFromNow(-1),
        p_logged_minute: minutesFromNow(-1),
        p_process_name: "game.exe",
        p_window_title: "t",
      }),
      (d) => count("usage_logs", d),
    ],
    [
      "client_complete_checklist",
      (d, item) => ({ ...deviceArgs(d), p_checklist_item_id: item, p_target_date: today(), p_completed: true }),
      (d) => count("checklist_logs", d),
    ],
    [
      "client_log_policy_event",
      (d) => ({ ...deviceArgs(d), p_event_type: "EXIT_AUTH_FAILED", p_message: "m", p_metadata: {} }),
      (d) => count("policy_events", d),
    ],
  ];

  it.each(reports)("%s records a request id once; a repeat is accepted and changes nothing", async (fn, args, measure) => {
    const d = await newDevice();
    const item = await itemOf(d);
    const requestId = randomUUID();
    for (let i = 0; i < 3; i++) {
      const res = await rpc(fn, { ...args(d, item), p_request_id: requestId });
      expect(res.status).toBeLessThan(300);
    }
    expect(await measure(d)).toBe(1);
  });

  it("counts parallel repeats of one id once, and calls without an id every time", async () => {
    const d = await newDevice();
    const requestId = randomUUID();
    const args = { ...deviceArgs(d), p_usage_date: today(), p_minutes: 1 };
    const answers = await Promise.all(Array.from({ length: 20 }, () => rpc("client_increment_usage_daily", { ...args, p_request_id: requestId })));
    expect(answers.map((a) => a.status).filter((s) => s >= 300)).toEqual([]);
    expect(await usageOf(d, today())).toBe(1);
    // An older client sends no id: each call is a minute of its own.
    await rpc("client_increment_usage_daily", args);
    await rpc("client_increment_usage_daily", args);
    expect(await usageOf(d, today())).toBe(3);
  });

  it("never lets a repeated older toggle undo a later one", async () => {
    const d = await newDevice();
    const item = await itemOf(d);
    const on = randomUUID();
    const base = { ...deviceArgs(d), p_checklist_item_id: item, p_target_date: today() };
    await rpc("client_complete_checklist", { ...base, p_completed: true, p_request_id: on });
    await rpc("client_complete_checklist", { ...base, p_completed: false, p_request_id: randomUUID() });
    await rpc("client_complete_checklist", { ...base, p_completed: true, p_request_id: on });
    expect(await sql("select completed from norvik.checklist_logs where pc_id = :'pc'", { pc: d.pcId })).toBe("f");
  });

  it("keeps one PC's request ids apart from another's", async () => {
    const [a, b] = await Promise.all([newDevice(), newDevice()]);
    const requestId = randomUUID();
    for (const d of [a, b]) {
      await rpc("client_increment_usage_daily", { ...deviceArgs(d), p_usage_date: today(), p_minutes: 1, p_request_id: requestId });
    }
    expect([await usageOf(a, today()), await usageOf(b, today())]).toEqual([1, 1]);
  });
});

describe("bounds on what a device sends", () => {
  it.each([
    ["infinity", "USAGE_DATE_OUT_OF_RANGE"],
    ["-infinity", "USAGE_DATE_OUT_OF_RANGE"],
    ["1900-01-01", "USAGE_DATE_OUT_OF_RANGE"],
    ["9999-12-31", "USAGE_DATE_OUT_OF_RANGE"],
    [dayKey(-10), "USAGE_DATE_OUT_OF_RANGE"],
    [dayKey(3), "USAGE_DATE_OUT_OF_RANGE"],
  ])("refuses usage on %s and counts nothing", async (date, message) => {
    const d = await newDevice();
    const res = await rpc("client_increment_usage_daily", { ...deviceArgs(d), p_usage_date: date, p_minutes: 1, p_request_id: randomUUID() });
    expect(res.status).toBe(400);
    expect(res.body.message).toBe(message);
    expect(await sql("select count(*) from norvik.usage_daily where pc_id = :'pc'", { pc: d.pcId })).toBe("0");
    expect(await count("device_requests", d)).toBe(0);
  });

  it("accepts usage from a week ago to tomorrow", async () => {
    const d = await newDevice();
    for (const date of [dayKey(-7), dayKey(0), dayKey(1)]) {
      const res = await rpc("client_increment_usage_daily", { ...deviceArgs(d), p_usage_date: date, p_minutes: 1 });
      expect(res.status, date).toBe(204);
    }
  });

  it("holds at most 1440 minutes per PC and day", async () => {
    const d = await newDevice();
    const args = { ...deviceArgs(d), p_usage_date: today() };
    expect((await rpc("client_increment_usage_daily", { ...args, p_minutes: 1439 })).status).toBe(204);
    expect((await rpc("client_increment_usage_daily", { ...args, p_minutes: 1 })).status).toBe(204);
    const over = await rpc("client_increment_usage_daily", { ...args, p_minutes: 1, p_request_id: randomUUID() });
    expect(over.status).toBe(400);
    expect(over.body.message).toBe("USAGE_DAILY_LIMIT_REACHED");
    expect(await usageOf(d, today())).toBe(1440);
  });

  it.each([
    ["9999-12-31T00:00:00.000Z", "LOGGED_AT_OUT_OF_RANGE"],
    ["infinity", "LOGGED_AT_OUT_OF_RANGE"],
    ["1900-01-01T00:00:00.000Z", "LOGGED_AT_OUT_OF_RANGE"],
    [minutesFromNow(60), "LOGGED_AT_OUT_OF_RANGE"],
    [minutesFromNow(-8 * 1440), "LOGGED_AT_OUT_OF_RANGE"],
  ])("refuses an activity row logged at %s", async (at, message) => {
    const d = await newDevice();
    const res = await rpc("client_insert_usage_log", {
      ...deviceArgs(d),
      p_logged_at: at,
      p_logged_minute: minutesFromNow(0),
      p_process_name: "game.exe",
      p_window_title: "",
    });
    expect(res.status).toBe(400);
    expect(res.body.message).toBe(message);
    expect(await count("usage_logs", d)).toBe(0);
  });

  it("refuses a slot far from the instant's bounds as well", async () => {
    const d = await newDevice();
    const res = await rpc("client_insert_usage_log", {
      ...deviceArgs(d),
      p_logged_at: minutesFromNow(0),
      p_logged_minute: "9999-12-31T00:00:00.000Z",
      p_process_name: "game.exe",
      p_window_title: "",
    });
    expect(res.body.message).toBe("LOGGED_MINUTE_OUT_OF_RANGE");
  });

  it("refuses checklist completions for far dates and states for dates the service has not reached", async () => {
    const d = await newDevice();
    const item = await itemOf(d);
    const done = await rpc("client_complete_checklist", {
      ...deviceArgs(d),
      p_checklist_item_id: item,
      p_target_date: "9999-12-31",
      p_completed: true,
    });
    expect(done.body.message).toBe("TARGET_DATE_OUT_OF_RANGE");
    for (const date of ["9999-12-31", dayKey(5), dayKey(-5)]) {
      const state = await rpc("get_client_state", { ...deviceArgs(d), p_target_date: date });
      expect([state.status, state.body.message], date).toEqual([400, "TARGET_DATE_OUT_OF_RANGE"]);
    }
  });

  it("lists activity by the time the service received it, not the time the PC claims", async () => {
    const d = await newDevice();
    const send = (at: string, title: string) =>
      rpc("client_insert_usage_log", { ...deviceArgs(d), p_logged_at: at, p_logged_minute: at, p_process_name: "p", p_window_title: title });
    await send(minutesFromNow(5), "sent first, claims the future");
    await send(minutesFromNow(-3 * 1440), "sent last, claims three days ago");
    const rows = JSON.parse(await admin("activity", d.pcId, "10"));
    expect(rows.map((r: { window_title: string }) => r.window_title)).toEqual([
      "sent last, claims three days ago",
      "sent first, claims the future",
    ]);
  });
});

describe("read procedures", () => {
  it.each(["get_client_state", "get_client_control_state", "client_heartbeat"])("%s answers POST only, so the machine id never sits in a URL", async (fn) => {
    const d = await newDevice();
    const query = new URLSearchParams({ p_pc_id: d.pcId, p_machine_id: d.machineId, p_target_date: today() });
    if (fn !== "get_client_state") query.delete("p_target_date");
    const res = await fetch(`${BASE_URL}/rest/v1/rpc/${fn}?${query}`, {
      headers: { apikey: KEY, Authorization: `Bearer ${KEY}` },
    });
    const body = await res.json();
    expect(res.status).toBe(405);
    expect(body.pc).toBeUndefined();
    expect(body.message).toBe("POST_REQUIRED");
    const post = await rpc(fn, Object.fromEntries(query));
    expect(post.status).toBeLessThan(300);
  });

  it.each(["client_get_time_request", "client_request_time"])("%s refuses GET and records nothing", async (fn) => {
    const d = await newDevice();
    const query = new URLSearchParams({ p_pc_id: d.pcId, p_machine_id: d.machineId });
    if (fn === "client_request_time") {
      for (const [k, v] of Object.entries({ p_request_id: randomUUID(), p_request_date: today(), p_minutes: "15", p_message: "" })) query.set(k, v);
    }
    const res = await fetch(`${BASE_URL}/rest/v1/rpc/${fn}?${query}`, {
      headers: { apikey: KEY, Authorization: `Bearer ${KEY}` },
    });
    const body = await res.json();
    expect(res.status).toBeGreaterThanOrEqual(400);
    expect(body.request).toBeUndefined();
    expect(await count("time_requests", d)).toBe(0);
  });
});

describe("registration attempts", () => {
  async function wrongCode(headers: Record<string, string> = {}, code = "WRONG000") {
    return rpc("register_pc_client", { p_registration_code: code, p_pc_name: "PC", p_machine_id: randomUUID() }, { headers });
  }

  it("refuses every attempt from an address after ten failures, even a right code, whatever address headers it sends", async () => {
    for (let i = 0; i < 10; i++) expect((await wrongCode()).body.message).toBe("INVALID_CODE");
    const g = await newGuardian();
    const code = await admin("create-code", g.email);
    for (const headers of [{}, { "X-Forwarded-For": "10.1.2.3" }, { "X-Real-IP": "10.1.2.4" }]) {
      const res = await rpc("register_pc_client", { p_registration_code: code, p_pc_name: "PC", p_machine_id: randomUUID() }, { headers });
      expect(res.body).toMatchObject({ success: false, message: "TOO_MANY_ATTEMPTS" });
    }
    expect(await sql("select used_at is null from norvik.registration_codes where code = norvik.normalize_registration_code(:'code')", { code })).toBe("t");
  });

  it("never refuses a right code because of failures from other addresses, however many", async () => {
    await sql("insert into norvik.registration_failures (address) select '10.8.' || (i % 500) from generate_series(1, 5000) i");
    const g = await newGuardian();
    const code = await admin("create-code", g.email);
    const res = await rpc("register_pc_client", { p_registration_code: code, p_pc_name: "PC", p_machine_id: randomUUID() });
    expect(res.body).toMatchObject({ success: true, message: "REGISTERED" });
  });

  it("counts wrong codes in the shown PC-XXXX-XXXX form too, and still takes a right one in that form", async () => {
    const failures = async () => Number(await sql("select count(*) from norvik.registration_failures"));
    const before = await failures();
    expect((await wrongCode({}, "PC-WRON-G000")).body.message).toBe("INVALID_CODE");
    expect(await failures()).toBe(before + 1);
    const g = await newGuardian();
    const code = await admin("create-code", g.email);
    const shown = /^PC-/.test(code) ? code : `PC-${code.slice(0, 4)}-${code.slice(4)}`;
    const res = await rpc("register_pc_client", { p_registration_code: shown, p_pc_name: "PC", p_machine_id: randomUUID() });
    expect(res.body).toMatchObject({ success: true, message: "REGISTERED" });
    expect(await failures()).toBe(before + 1);
  });

  // Eleven guardians with a PC each: slow on a busy machine.
  it("does not count successful registrations", { timeout: 180_000 }, async () => {
    for (let i = 0; i < 11; i++) await newDevice();
    expect((await wrongCode()).body.message).toBe("INVALID_CODE");
  });
});
