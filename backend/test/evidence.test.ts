import { describe, expect, it } from "vitest";
import { admin, deviceArgs, newDevice, rpc, sql, type Device } from "./helpers";

const event = (d: Device, type: string, metadata: unknown = {}, message = "m") =>
  rpc("client_log_policy_event", { ...deviceArgs(d), p_event_type: type, p_message: message, p_metadata: metadata });
const events = async (d: Device) => JSON.parse(await admin("events", d.pcId, "1000")) as any[];
const minutesAgo = (n: number) => new Date(Date.now() - n * 60_000).toISOString();

// The types the client sends today; the service must take each of them.
const CLIENT_TYPES = [
  "QUEUE_UNREADABLE",
  "QUEUE_FILE_SET_ASIDE",
  "CLOCK_CHANGED",
  "TIME_ZONE_CHANGED",
  "OFFLINE_PERIOD",
  "CLIENT_ENDED_WITHOUT_APPROVAL",
  "POLICY_CACHE_UNREADABLE",
  "REGISTRATION_MISSING",
  "EXIT_AUTH_FAILED",
  "EXIT_AUTH_SUCCEEDED",
];

describe("event types", () => {
  it("takes every type the client sends, as the device's word", async () => {
    const d = await newDevice();
    for (const type of CLIENT_TYPES) expect([type, (await event(d, type)).status]).toEqual([type, 204]);
    const stored = await events(d);
    expect(stored.map((e) => e.event_type).sort()).toEqual([...CLIENT_TYPES].sort());
    expect(new Set(stored.map((e) => e.source))).toEqual(new Set(["device"]));
  });

  it.each([
    ["a type not on the list", "FREE_MINUTES_GRANTED", {}, "INVALID_EVENT_TYPE"],
    ["a type only the service records", "SERVICE_SAW_GAP", { seconds: 1 }, "INVALID_EVENT_TYPE"],
    ["a type in other letters", "exit_auth_succeeded", {}, "INVALID_EVENT_TYPE"],
    ["details over 2 KiB", "CLOCK_CHANGED", { pad: "x".repeat(2100) }, "INVALID_METADATA"],
    ["details that are no object", "CLOCK_CHANGED", ["x"], "INVALID_METADATA"],
  ])("refuses %s and stores nothing", async (_label, type, metadata, message) => {
    const d = await newDevice();
    const res = await event(d, type, metadata);
    expect([res.status, res.body?.message]).toEqual([400, message]);
    expect(await events(d)).toEqual([]);
  });

  it("cuts a long message to 500 characters", async () => {
    const d = await newDevice();
    await event(d, "CLOCK_CHANGED", {}, "가".repeat(3000));
    expect((await events(d))[0].message).toHaveLength(500);
  });
});

describe("report budgets", () => {
  const budget = (d: Device, tokens: number, bytesUsed = 0) =>
    sql(
      `insert into norvik.pc_budgets (pc_id, tokens, budget_day, bytes_used)
       values (:'pc', :'tokens', (now() at time zone 'UTC')::date, :'bytes')
       on conflict (pc_id) do update set tokens = excluded.tokens, refilled_at = now(), bytes_used = excluded.bytes_used`,
      { pc: d.pcId, tokens: String(tokens), bytes: String(bytesUsed) },
    );
  const activity = (d: Device, title: string) =>
    rpc("client_insert_usage_log", {
      ...deviceArgs(d),
      p_logged_at: minutesAgo(1),
      p_logged_minute: minutesAgo(1),
      p_process_name: "game.exe",
      p_window_title: title,
    });

  it("counts reports over the bucket instead of storing them, in one event of the service's own", async () => {
    const d = await newDevice();
    await budget(d, 3);
    // Events and activity rows draw on the same bucket; every call is answered as taken.
    const answers = [];
    for (let i = 0; i < 4; i++) answers.push((await event(d, "CLOCK_CHANGED", { i })).status);
    for (let i = 0; i < 3; i++) answers.push((await activity(d, `t${i}`)).status);
    expect(answers).toEqual([204, 204, 204, 204, 204, 204, 204]);

    const stored = await events(d);
    const own = stored.filter((e) => e.source === "service");
    expect(stored.filter((e) => e.source === "device").map((e) => e.metadata.i).sort()).toEqual([0, 1, 2]);
    expect(own).toHaveLength(1);
    expect(own[0]).toMatchObject({ event_type: "SERVICE_DROPPED_REPORTS", metadata: { dropped: 4 } });
    expect(own[0].metadata.bytes).toBeGreaterThan(0);
    expect(JSON.parse(await admin("activity", d.pcId, "100"))).toEqual([]);
  });

  it("counts reports over the day's bytes, however many tokens are left", async () => {
    const d = await newDevice();
    const limit = Number(await sql("select value from norvik.settings where name = 'report_bytes_per_day'"));
    await budget(d, 100, limit - 200);
    expect((await event(d, "CLOCK_CHANGED", { small: 1 })).status).toBe(204);
    expect((await event(d, "CLOCK_CHANGED", { big: "x".repeat(1500) })).status).toBe(204);
    const stored = await events(d);
    expect(stored.map((e) => [e.source, e.event_type]).sort()).toEqual([
      ["device", "CLOCK_CHANGED"],
      ["service", "SERVICE_DROPPED_REPORTS"],
    ]);
    expect(stored.find((e) => e.source === "device").metadata).toEqual({ small: 1 });
  });

  it("keeps a PC's flood from costing another PC its budget", async () => {
    const [flooder, other] = [await newDevice(), await newDevice()];
    await budget(flooder, 0);
    expect((await event(flooder, "CLOCK_CHANGED")).status).toBe(204);
    expect((await event(other, "CLOCK_CHANGED")).status).toBe(204);
    expect((await events(other)).map((e) => e.source)).toEqual(["device"]);
  });
});

describe("the service's own events", () => {
  const seenAgo = (d: Device, minutes: number) =>
    sql(`update norvik.pcs set last_seen_at = now() - make_interval(mins => :'m'::int) where id = :'pc'`, {
      pc: d.pcId,
      m: String(minutes),
    });
  const heartbeat = (d: Device, deviceTime?: string) =>
    rpc("client_heartbeat", { ...deviceArgs(d), ...(deviceTime ? { p_device_time: deviceTime } : {}) });

  it("records a heartbeat gap over three minutes with its length, once", async () => {
    const d = await newDevice();
    await seenAgo(d, 10);
    expect((await heartbeat(d)).status).toBe(204);
    expect((await heartbeat(d)).status).toBe(204);
    const gaps = (await events(d)).filter((e) => e.event_type === "SERVICE_SAW_GAP");
    expect(gaps).toHaveLength(1);
    expect(gaps[0].source).toBe("service");
    expect(gaps[0].metadata.seconds).toBeGreaterThanOrEqual(600);
    expect(gaps[0].metadata.seconds).toBeLessThan(660);
  });

  it.each([
    ["a gap of two minutes", 2, false],
    ["a gap that began outside the day's allowed windows", 10, true],
  ])("records no gap for %s", async (_label, minutes, outsideWindows) => {
    const d = await newDevice();
    if (outsideWindows) {
      // A window twelve hours away from now (the PC has no zone: UTC applies).
      const hour = (new Date(Date.now() - minutes * 60_000).getUTCHours() + 12) % 24;
      const hh = String(hour).padStart(2, "0");
      await admin("set-schedule", d.pcId, "all", "120", "on", `${hh}:00-${hh}:30`);
    }
    await seenAgo(d, minutes);
    await heartbeat(d);
    expect((await events(d)).filter((e) => e.event_type === "SERVICE_SAW_GAP")).toEqual([]);
  });

  it("records no gap after an approved exit", async () => {
    const d = await newDevice();
    await seenAgo(d, 10);
    await sql(
      `insert into norvik.policy_events (pc_id, event_type, created_at) values (:'pc', 'EXIT_AUTH_SUCCEEDED', now() - interval '10 minutes')`,
      { pc: d.pcId },
    );
    await heartbeat(d);
    expect((await events(d)).filter((e) => e.event_type === "SERVICE_SAW_GAP")).toEqual([]);
  });

  it("records a device clock more than ten minutes off, at most once an hour, from the heartbeat and the poll", async () => {
    const d = await newDevice();
    expect((await heartbeat(d, new Date(Date.now() + 5 * 60_000).toISOString())).status).toBe(204);
    expect((await events(d)).filter((e) => e.event_type === "SERVICE_SAW_CLOCK_SKEW")).toEqual([]);

    await heartbeat(d, new Date(Date.now() + 30 * 60_000).toISOString());
    await rpc("client_poll", { ...deviceArgs(d), p_device_time: minutesAgo(90) });
    const skews = (await events(d)).filter((e) => e.event_type === "SERVICE_SAW_CLOCK_SKEW");
    expect(skews).toHaveLength(1);
    expect(skews[0].source).toBe("service");
    expect(skews[0].metadata.difference_seconds).toBeGreaterThan(29 * 60);
    expect(skews[0].metadata.difference_seconds).toBeLessThan(31 * 60);

    const other = await newDevice();
    await rpc("client_poll", { ...deviceArgs(other), p_device_time: minutesAgo(90) });
    const polled = (await events(other)).filter((e) => e.event_type === "SERVICE_SAW_CLOCK_SKEW");
    expect(polled.map((e) => Math.round(e.metadata.difference_seconds / 60))).toEqual([-90]);
  });
});
