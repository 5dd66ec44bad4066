import { describe, expect, it } from "vitest";
import { grantWarning, outlookLine, policyOutlook, type OutlookInput } from "./outlook";
import { dateKey, forcedLockHolds } from "./policy";

// 2026-01-05T11:15:00Z: Monday 20:15 in Seoul.
const now = new Date(Date.UTC(2026, 0, 5, 11, 15));
const zone = "Asia/Seoul";
// Every date and instant below is taken from the test's clock, `now`.
const minutesFromNow = (m: number) => new Date(now.getTime() + m * 60_000);
const isoFromNow = (m: number) => minutesFromNow(m).toISOString().replace(".000Z", "Z");
const today = dateKey(now, zone);
const tomorrow = dateKey(minutesFromNow(24 * 60), zone);

function input(over: Partial<OutlookInput> = {}): OutlookInput {
  return {
    now,
    timeZone: zone,
    schedules: [{ id: "mon", weekday: 1, enabled: true, daily_limit_minutes: 120 }],
    scheduleWindows: [
      { schedule_id: "mon", start_time: "16:00:00", end_time: "18:00:00" },
      { schedule_id: "mon", start_time: "20:00:00", end_time: "20:30:00" },
      { schedule_id: "mon", start_time: "20:30:00", end_time: "21:00:00" },
    ],
    bonusTimes: [],
    forcedLock: false,
    ...over,
  };
}

describe("the state line a guardian reads", () => {
  it.each([
    { name: "inside touching windows: until the joined end", over: {}, line: "사용 가능 · 오후 9:00까지 (45분 남음)" },
    {
      name: "the day's minutes run out before the window ends",
      over: { usageDaily: { pc_id: "p", usage_date: today, used_minutes: 100 } },
      line: "사용 가능 · 오후 8:35까지 (20분 남음)",
    },
    {
      name: "before the next window",
      over: { now: minutesFromNow(-(6 * 60 + 15)) },
      line: "잠금 · 허용 시간이 아님 (오후 4:00부터)",
    },
    {
      name: "after the last window",
      over: { now: minutesFromNow(105) },
      line: "잠금 · 허용 시간이 아님 (오늘 남은 허용 시간 없음)",
    },
    { name: "a new PC without rules", over: { schedules: [], scheduleWindows: [] }, line: "잠금 · 오늘 규칙 없음" },
    {
      name: "a switched-off day counts as no rule",
      over: { schedules: [{ id: "mon", weekday: 1, enabled: false, daily_limit_minutes: 120 }] },
      line: "잠금 · 오늘 규칙 없음",
    },
    { name: "the guardian's lock", over: { forcedLock: true }, line: "잠금 · 보호자 잠금" },
    {
      name: "a timed lock shows its end in the PC's zone",
      over: { forcedLock: true, forcedLockUntil: isoFromNow(45) },
      line: "잠금 · 보호자 잠금 (오후 9:00까지)",
    },
    {
      name: "a timed lock that has ended no longer locks",
      over: { forcedLock: true, forcedLockUntil: isoFromNow(-15) },
      line: "사용 가능 · 오후 9:00까지 (45분 남음)",
    },
    {
      name: "all minutes used",
      over: { usageDaily: { pc_id: "p", usage_date: today, used_minutes: 120 } },
      line: "잠금 · 오늘 사용 시간을 모두 씀",
    },
  ])("$name", ({ over, line }) => {
    expect(outlookLine(policyOutlook(input(over)), zone)).toBe(line);
  });
});

describe("a timed guardian lock", () => {
  it.each([
    { control: { forced_lock: true }, holds: true },
    { control: { forced_lock: true, forced_lock_until: null }, holds: true },
    { control: { forced_lock: true, forced_lock_until: new Date(now.getTime() + 1000).toISOString() }, holds: true },
    { control: { forced_lock: true, forced_lock_until: now.toISOString() }, holds: false },
    // A damaged end must not unlock the PC.
    { control: { forced_lock: true, forced_lock_until: "soon" }, holds: true },
    { control: { forced_lock: false, forced_lock_until: isoFromNow(12 * 60 + 45) }, holds: false },
  ])("$control.forced_lock_until -> $holds", ({ control, holds }) => {
    expect(forcedLockHolds(control, now)).toBe(holds);
  });
});

describe("extra minutes that would unlock nothing", () => {
  const tuesday = tomorrow;
  it.each([
    { name: "today inside a window", over: {}, date: today, weekday: 1, warns: false },
    { name: "today after the last window", over: { now: minutesFromNow(105) }, date: today, weekday: 1, warns: true },
    { name: "today under the guardian's lock", over: { forcedLock: true }, date: today, weekday: 1, warns: true },
    { name: "a day without a rule", over: {}, date: tuesday, weekday: 2, warns: true },
    {
      name: "a day with a rule but no windows",
      over: { schedules: [{ id: "tue", weekday: 2, enabled: true, daily_limit_minutes: 60 }] },
      date: tuesday,
      weekday: 2,
      warns: true,
    },
  ])("$name", ({ over, date, weekday, warns }) => {
    expect(grantWarning(input(over), date, weekday, today) !== "").toBe(warns);
  });
});
