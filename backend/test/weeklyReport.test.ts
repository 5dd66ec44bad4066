// The weekly report of a seeded week, and its Monday-morning notification.
// The week is the one before last, found from the service's date.
import { describe, expect, it } from "vitest";
import { admin, dayKey, newDevice, rpc, sql, tokenOf, weekdayOf } from "./helpers";

function weekBeforeLast(): string {
  let days = 0;
  while (weekdayOf(dayKey(days)) !== 1) days -= 1;
  return dayKey(days - 7);
}
const plus = (key: string, days: number) => {
  const d = new Date(`${key}T00:00:00Z`);
  d.setUTCDate(d.getUTCDate() + days);
  return d.toISOString().slice(0, 10);
};

async function seedWeek(pcId: string, monday: string) {
  const at = (day: number, time: string) => `${plus(monday, day)}T${time}Z`;
  await sql(
    `update norvik.pcs set time_zone = 'UTC' where id = :'pc';
     insert into norvik.schedules (pc_id, weekday, enabled, daily_limit_minutes) values
       (:'pc', 1, true, 120), (:'pc', 2, true, 60), (:'pc', 3, false, 30);
     insert into norvik.bonus_times (pc_id, bonus_date, bonus_minutes) values
       (:'pc', :'mon', 30), (:'pc', :'tue', 15), (:'pc', :'tue', 15), (:'pc', :'thu', 20);
     insert into norvik.usage_daily (pc_id, usage_date, used_minutes) values
       (:'pc', :'mon', 100), (:'pc', :'tue', 70), (:'pc', :'wed', 20), (:'pc', :'sun', 10),
       (:'pc', :'mon' ::date - 7, 50), (:'pc', :'mon' ::date - 3, 40), (:'pc', :'mon' ::date + 7, 999);
     insert into norvik.usage_logs (pc_id, logged_at, logged_minute, process_name)
     select :'pc'::uuid, m, m, p from (values
       ('chrome.exe', :'a1'), ('chrome.exe', :'a2'), ('chrome.exe', :'a3'), ('chrome.exe', :'a3'),
       ('game.exe', :'a1'), ('game.exe', :'a4'),
       ('e.exe', :'a1'), ('d.exe', :'a1'), ('c.exe', :'a1'), ('b.exe', :'a1'),
       ('old.exe', :'before'), ('old.exe', :'before2')) v(p, m0) cross join lateral (select m0::timestamptz as m) x;
     insert into norvik.time_requests (id, pc_id, request_date, requested_minutes, status, granted_minutes, created_at, answered_at) values
       (gen_random_uuid(), :'pc', :'mon', 30, 'granted', 30, :'a1', :'a1'),
       (gen_random_uuid(), :'pc', :'tue', 15, 'declined', null, :'a2', :'a2'),
       (gen_random_uuid(), :'pc', :'wed', 15, 'granted', 15, :'a3', :'a3'),
       (gen_random_uuid(), :'pc', :'mon' ::date - 1, 60, 'granted', 60, :'before', :'before');
     with a as (insert into norvik.checklist_items (pc_id, title, created_at) values (:'pc', 'Homework', :'before') returning id),
          b as (insert into norvik.checklist_items (pc_id, title, weekdays, created_at) values (:'pc', 'Piano', '{1}', :'before') returning id)
     insert into norvik.checklist_logs (checklist_item_id, pc_id, target_date, completed, completed_at)
     select a.id, :'pc'::uuid, :'mon'::date, true, now() from a union all
     select a.id, :'pc'::uuid, :'tue'::date, true, now() from a union all
     select a.id, :'pc'::uuid, :'wed'::date, false, null from a union all
     select b.id, :'pc'::uuid, :'mon'::date, true, now() from b;
     insert into norvik.policy_events (pc_id, event_type, message, source, created_at) values
       (:'pc', 'CLOCK_CHANGED', 'clock moved', 'device', :'a2'),
       (:'pc', 'OFFLINE_PERIOD', 'offline', 'device', :'a3'),
       (:'pc', 'SERVICE_SAW_GAP', 'later', 'service', :'after');`,
    {
      pc: pcId,
      mon: monday, tue: plus(monday, 1), wed: plus(monday, 2), thu: plus(monday, 3), sun: plus(monday, 6),
      a1: at(0, "10:00:00"), a2: at(1, "10:00:00"), a3: at(2, "23:59:00"), a4: at(6, "23:59:00"),
      before: at(-1, "23:59:00"), before2: at(-1, "23:58:00"), after: at(7, "00:00:00"),
    },
  );
}

describe("the weekly report", () => {
  it("sums a seeded week against its allowances, the week before, programs, requests, checklist and tamper events", async () => {
    const device = await newDevice();
    const monday = weekBeforeLast();
    await seedWeek(device.pcId, monday);
    const res = await rpc("guardian_weekly_report", { p_pc_id: device.pcId, p_week_start: monday }, { token: await tokenOf(device) });
    expect(res.status).toBe(200);
    expect(res.body).toEqual({
      pcId: device.pcId,
      pcName: "Kid PC",
      weekStart: monday,
      days: [
        { date: monday, usedMinutes: 100, allowedMinutes: 150 },
        { date: plus(monday, 1), usedMinutes: 70, allowedMinutes: 90 },
        // A disabled rule and no rule at all allow no counted minutes: null.
        { date: plus(monday, 2), usedMinutes: 20, allowedMinutes: null },
        { date: plus(monday, 3), usedMinutes: 0, allowedMinutes: null },
        { date: plus(monday, 4), usedMinutes: 0, allowedMinutes: null },
        { date: plus(monday, 5), usedMinutes: 0, allowedMinutes: null },
        { date: plus(monday, 6), usedMinutes: 10, allowedMinutes: null },
      ],
      totalMinutes: 200,
      previousTotalMinutes: 90,
      topPrograms: [
        { name: "chrome.exe", minutes: 3 },
        { name: "game.exe", minutes: 2 },
        { name: "b.exe", minutes: 1 },
        { name: "c.exe", minutes: 1 },
        { name: "d.exe", minutes: 1 },
      ],
      timeRequests: { asked: 3, granted: 2, grantedMinutes: 45 },
      checklist: { done: 3, total: 8 },
      tamperEvents: [{ type: "CLOCK_CHANGED", occurredAt: `${plus(monday, 1)}T10:00:00.000Z`, detail: "clock moved" }],
      groups: [],
    });
  });

  it("carries each program group's week against the sum of its daily limits, day by day", async () => {
    const device = await newDevice();
    const monday = weekBeforeLast();
    await sql(
      `update norvik.pcs set time_zone = 'UTC' where id = :'pc';
       with g as (insert into norvik.program_groups (pc_id, name, mode) values
                    (:'pc', '게임', 'limit'), (:'pc', '숙제', 'always'), (:'pc', '차단', 'blocked') returning id, name),
            l as (insert into norvik.program_group_limits (group_id, weekday, daily_limit_minutes)
                  select g.id, w, case when w = 6 then 120 else 60 end from g cross join generate_series(0, 6) w
                   where g.name in ('게임', '숙제') returning 1)
       insert into norvik.program_group_usage (group_id, pc_id, usage_date, used_seconds)
       select g.id, :'pc'::uuid, d::date, s from g join (values
         ('게임', :'mon', 3660), ('게임', :'sun', 9000), ('게임', :'next', 7200),
         ('숙제', :'tue', 5400)) v(name, d, s) on v.name = g.name;`,
      { pc: device.pcId, mon: monday, sun: plus(monday, 6), tue: plus(monday, 1), next: plus(monday, 7) },
    );
    const res = await rpc("guardian_weekly_report", { p_pc_id: device.pcId, p_week_start: monday }, { token: await tokenOf(device) });
    expect(res.status).toBe(200);
    const groups = res.body.groups as Array<{ name: string; mode: string; usedMinutes: number; limitMinutes: number | null; days: Array<{ usedMinutes: number; limitMinutes: number | null }> }>;
    expect(groups.map(({ name, mode, usedMinutes, limitMinutes }) => ({ name, mode, usedMinutes, limitMinutes }))).toEqual([
      // 61 min on Monday and 150 on Sunday; the next week's use is not this week's. Six days of 60 and a Saturday of 120.
      { name: "게임", mode: "limit", usedMinutes: 211, limitMinutes: 6 * 60 + 120 },
      // An always-allowed group has no limit, whatever limits it keeps for later.
      { name: "숙제", mode: "always", usedMinutes: 90, limitMinutes: null },
      { name: "차단", mode: "blocked", usedMinutes: 0, limitMinutes: null },
    ]);
    const game = groups[0]!;
    expect(game.days.map((d) => [d.usedMinutes, d.limitMinutes])).toEqual([[61, 60], [0, 60], [0, 60], [0, 60], [0, 60], [0, 120], [150, 60]]);
  });

  it("refuses a week that does not start on a Monday", async () => {
    const device = await newDevice();
    const res = await rpc(
      "guardian_weekly_report",
      { p_pc_id: device.pcId, p_week_start: plus(weekBeforeLast(), 1) },
      { token: await tokenOf(device) },
    );
    expect([res.status, res.body.message]).toEqual([400, "WEEK_START_NOT_MONDAY"]);
  });

  it("is queued once for the family on Monday between 07:00 and 08:00 in the family's zone", async () => {
    const device = await newDevice();
    await sql(`update norvik.guardians set time_zone = 'Asia/Seoul' where user_id = :'id'`, { id: device.guardianId });
    await admin("set-time-zone", device.pcId, "Asia/Seoul");
    // This week's Monday in Seoul, at the given local time.
    const mondayAt = (time: string) =>
      `(date_trunc('week', now() at time zone 'Asia/Seoul') + interval '${time}') at time zone 'Asia/Seoul'`;
    const reports = () =>
      sql(
        `select coalesce(string_agg(n.payload ->> 'weekStart' || ':' || (n.payload -> 'reports' -> 0 ->> 'pcId'), ','), '')
           from norvik.notifications n join norvik.pcs p on p.family_id = n.family_id
          where p.id = :'id' and n.kind = 'weekly_report'`,
        { id: device.pcId },
      );
    await sql(`select norvik.queue_weekly_reports(${mondayAt("6 hours 59 minutes")})`);
    await sql(`select norvik.queue_weekly_reports(${mondayAt("8 hours")})`);
    expect(await reports()).toBe("");
    await sql(`select norvik.queue_weekly_reports(${mondayAt("7 hours 5 minutes")})`);
    await sql(`select norvik.queue_weekly_reports(${mondayAt("7 hours 55 minutes")})`);
    const lastWeek = await sql(`select to_char(date_trunc('week', now() at time zone 'Asia/Seoul') - interval '7 days', 'YYYY-MM-DD')`);
    expect(await reports()).toBe(`${lastWeek}:${device.pcId}`);
  });
});
