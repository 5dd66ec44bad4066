import { describe, expect, it } from "vitest";
import {
  clampPercent,
  computeRemainingMinutes,
  dateKey,
  decidePolicy,
  domainFromUrl,
  fiveMinuteSlot,
  formatClock,
  formatCompletedLabel,
  formatDateLabel,
  formatDuration,
  goalMinutes,
  parseTimeOfDay,
  type BonusTime,
  type PolicyInput,
  type Schedule,
  type ScheduleWindow,
} from "./policy";

// 2026-01-05 is a Monday. Every instant is built in local time so that the
// suite means the same under any TZ; a slip to UTC shows as a wrong day/minute.
const monday = (h: number, m = 0, s = 0, ms = 0) => new Date(2026, 0, 5, h, m, s, ms);
const MONDAY = 1;
// The day keys of the test's clock, written out from its local calendar.
const localKey = (d: Date) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
const MONDAY_KEY = localKey(monday(12));
const SUNDAY_KEY = localKey(monday(-12));

function schedule(id: string, weekday: number, limit: number, enabled = true): Schedule {
  return { id, weekday, enabled, daily_limit_minutes: limit };
}

function win(scheduleId: string, start: string, end: string): ScheduleWindow {
  return { schedule_id: scheduleId, start_time: start, end_time: end };
}

function input(overrides: Partial<PolicyInput>): PolicyInput {
  return {
    now: monday(9, 30),
    schedules: [schedule("mon", MONDAY, 120)],
    scheduleWindows: [win("mon", "09:00:00", "10:00:00")],
    bonusTimes: [],
    usageDaily: null,
    forcedLock: false,
    ...overrides,
  };
}

describe("decidePolicy", () => {
  it.each([
    {
      name: "forced lock without any schedule",
      over: { forcedLock: true, schedules: [], scheduleWindows: [] },
      want: { allowed: false, reason: "FORCED_LOCK", remainingMinutes: 0 },
    },
    {
      name: "forced lock reports the minutes left",
      over: { forcedLock: true, usageDaily: { pc_id: "p", usage_date: MONDAY_KEY, used_minutes: 20 } },
      want: { allowed: false, reason: "FORCED_LOCK", remainingMinutes: 100 },
    },
    {
      name: "no schedule for today",
      over: { schedules: [schedule("tue", 2, 120)] },
      want: { allowed: false, reason: "NO_POLICY", remainingMinutes: 0 },
    },
    {
      name: "first schedule of the day disabled, later one enabled",
      over: { schedules: [schedule("off", MONDAY, 60, false), schedule("mon", MONDAY, 120)] },
      want: { allowed: false, reason: "NO_POLICY", remainingMinutes: 0 },
    },
    {
      name: "used beyond limit plus bonus inside a window",
      over: { usageDaily: { pc_id: "p", usage_date: MONDAY_KEY, used_minutes: 500 } },
      want: { allowed: false, reason: "DAILY_LIMIT_EXCEEDED", remainingMinutes: 0 },
    },
    {
      name: "window start minute is inside",
      over: { now: monday(9, 0, 0) },
      want: { allowed: true, reason: "ALLOWED", remainingMinutes: 120 },
    },
    {
      name: "last second before the end is inside",
      over: { now: monday(9, 59, 59, 999) },
      want: { allowed: true, reason: "ALLOWED", remainingMinutes: 120 },
    },
    {
      name: "the end minute is outside and still reports remaining",
      over: { now: monday(10, 0, 0) },
      want: { allowed: false, reason: "OUTSIDE_ALLOWED_WINDOW", remainingMinutes: 120 },
    },
    {
      name: "a window over midnight never allows",
      over: { now: monday(23, 0), scheduleWindows: [win("mon", "22:00:00", "02:00:00")] },
      want: { allowed: false, reason: "OUTSIDE_ALLOWED_WINDOW", remainingMinutes: 120 },
    },
    {
      name: "a window of another schedule does not count",
      over: { scheduleWindows: [win("other", "00:00", "23:59")] },
      want: { allowed: false, reason: "OUTSIDE_ALLOWED_WINDOW", remainingMinutes: 120 },
    },
    {
      name: "an invalid window time contains nothing",
      over: { scheduleWindows: [win("mon", "xx:00", "23:00"), win("mon", "09:00", "")] },
      want: { allowed: false, reason: "OUTSIDE_ALLOWED_WINDOW", remainingMinutes: 120 },
    },
    {
      name: "any of several windows allows",
      over: { now: monday(18, 10), scheduleWindows: [win("mon", "09:00", "10:00"), win("mon", "18:00", "19:00")] },
      want: { allowed: true, reason: "ALLOWED", remainingMinutes: 120 },
    },
  ])("$name", ({ over, want }) => {
    expect(decidePolicy(input(over))).toEqual(want);
  });

  it("takes the weekday from local time", () => {
    // Monday 00:30 local is Sunday in UTC east of Greenwich; Monday 23:30 is
    // Tuesday in UTC west of it.
    for (const now of [monday(0, 30), monday(23, 30)]) {
      const decision = decidePolicy(input({ now, scheduleWindows: [win("mon", "00:00", "24:00")] }));
      expect(decision.reason).toBe("ALLOWED");
    }
  });
});

describe("computeRemainingMinutes", () => {
  const bonus = (date: string, minutes: number): BonusTime => ({ bonus_date: date, bonus_minutes: minutes });

  it("adds today's bonuses only and subtracts the used minutes", () => {
    const result = computeRemainingMinutes(
      input({
        bonusTimes: [bonus(MONDAY_KEY, 30), bonus(SUNDAY_KEY, 15)],
        usageDaily: { pc_id: "p", usage_date: MONDAY_KEY, used_minutes: 140 },
      }),
    );
    expect(result).toBe(10);
  });

  it("adds up several bonuses of one date and ignores the usage date", () => {
    const result = computeRemainingMinutes(
      input({
        bonusTimes: [bonus(MONDAY_KEY, 10), bonus(MONDAY_KEY, 5)],
        usageDaily: { pc_id: "p", usage_date: "1999-01-01", used_minutes: 5 },
      }),
    );
    expect(result).toBe(130);
  });

  it.each([
    { name: "a given disabled schedule", schedule: schedule("x", MONDAY, 90, false), want: 0 },
    { name: "a given enabled schedule of another day", schedule: schedule("x", 3, 90), want: 90 },
    { name: "none and no rule today", schedule: undefined, want: 0, schedules: [] as Schedule[] },
  ])("with $name", ({ schedule: given, want, schedules }) => {
    const base = schedules ? input({ schedules }) : input({});
    expect(computeRemainingMinutes(base, given)).toBe(want);
  });
});

describe("goalMinutes", () => {
  it("skips a disabled first schedule, unlike the decision", () => {
    const state = { schedules: [schedule("off", MONDAY, 60, false), schedule("on", MONDAY, 120)], bonusTimes: [] };
    const decision = decidePolicy({ ...input(state), now: monday(9, 30) });
    expect(decision.reason).toBe("NO_POLICY");
    expect(goalMinutes(state, decision, monday(9, 30))).toBe(120);
  });

  it("adds today's bonus and never falls below used plus remaining", () => {
    const state = {
      schedules: [schedule("mon", MONDAY, 60)],
      bonusTimes: [{ bonus_date: MONDAY_KEY, bonus_minutes: 30 }],
      usageDaily: { pc_id: "p", usage_date: MONDAY_KEY, used_minutes: 150 },
    };
    expect(goalMinutes(state, { allowed: true, reason: "ALLOWED", remainingMinutes: 0 }, monday(9))).toBe(150);
    expect(goalMinutes(state, { allowed: true, reason: "ALLOWED", remainingMinutes: 5 }, monday(9))).toBe(155);
    expect(goalMinutes({ ...state, usageDaily: null }, { allowed: false, reason: "NO_POLICY", remainingMinutes: 0 }, monday(9))).toBe(90);
  });

  it("is 0 without any rule or bonus", () => {
    expect(goalMinutes({ schedules: [], bonusTimes: [] }, { allowed: false, reason: "NO_POLICY", remainingMinutes: 0 }, monday(9))).toBe(0);
  });
});

describe("dateKey and labels", () => {
  it.each([
    { at: monday(0, 0, 0), key: "2026-01-05", label: "2026.01.05 (월)" },
    { at: monday(23, 59, 59, 999), key: "2026-01-05", label: "2026.01.05 (월)" },
    { at: new Date(2026, 1, 1, 12), key: "2026-02-01", label: "2026.02.01 (일)" },
    { at: new Date(2025, 11, 27, 8), key: "2025-12-27", label: "2025.12.27 (토)" },
    { at: new Date(2024, 1, 29, 8), key: "2024-02-29", label: "2024.02.29 (목)" },
  ])("$key", ({ at, key, label }) => {
    expect(dateKey(at)).toBe(key);
    expect(formatDateLabel(at)).toBe(label);
  });
});

describe("parseTimeOfDay", () => {
  it.each([
    ["09:30:00", 570],
    ["9:30:00", 570],
    ["00:00", 0],
    ["24:00", 1440],
    ["25:00", 1500],
    [" 9: 5", 545],
    [":30", 30],
    ["9:", 540],
    ["12:3x", null],
    ["0x1:00", null],
    ["0930", null],
    ["", null],
    ["ab:cd", null],
  ])("%j gives %j", (text, want) => {
    expect(parseTimeOfDay(text)).toBe(want);
  });

  it("rejects what is not a text", () => {
    expect(parseTimeOfDay(undefined)).toBeNull();
    expect(parseTimeOfDay(930)).toBeNull();
  });
});

describe("fiveMinuteSlot", () => {
  it("gives one text per local five-minute slot", () => {
    const slot = fiveMinuteSlot(monday(14, 5, 0, 0));
    expect(fiveMinuteSlot(monday(14, 7, 59, 999))).toBe(slot);
    expect(fiveMinuteSlot(monday(14, 10, 0, 0))).not.toBe(slot);
    expect(fiveMinuteSlot(monday(14, 4, 59, 999))).not.toBe(slot);
  });

  it("is the slot's start as ISO 8601 UTC with milliseconds", () => {
    const text = fiveMinuteSlot(monday(10, 8, 13, 250));
    expect(text).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:00\.000Z$/);
    expect(new Date(text).getTime()).toBe(monday(10, 5).getTime());
  });
});

describe("domainFromUrl", () => {
  it.each([
    ["https://example.com:8443/path?q=1", "example.com"],
    ["http://Sub.Example.org/", "sub.example.org"],
    ["example com", null],
    ["not a url", null],
    ["", null],
    [null, null],
    [undefined, null],
  ])("%j gives %j", (url, want) => {
    expect(domainFromUrl(url)).toBe(want);
  });
});

describe("formatDuration", () => {
  it.each([
    [0, "0분"],
    [59.9, "59분"],
    [60, "1시간"],
    [135, "2시간 15분"],
    [-5, "0분"],
    [Number.NaN, "0분"],
  ])("%d gives %s", (minutes, want) => {
    expect(formatDuration(minutes)).toBe(want);
  });
});

describe("formatClock and formatCompletedLabel", () => {
  it.each([
    [monday(14, 5), "오후 02:05"],
    [monday(0, 30), "오전 12:30"],
    [monday(11, 59), "오전 11:59"],
    [monday(12, 0), "오후 12:00"],
    [monday(9, 7), "오전 09:07"],
  ])("%s gives %s", (at, want) => {
    expect(formatClock(at)).toBe(want);
  });

  it("labels a completion with or without its instant", () => {
    expect(formatCompletedLabel(monday(14, 5).toISOString())).toBe("완료 오후 02:05");
    expect(formatCompletedLabel(null)).toBe("완료");
    expect(formatCompletedLabel(undefined)).toBe("완료");
    expect(formatCompletedLabel("")).toBe("완료");
  });
});

describe("clampPercent", () => {
  it.each([
    [50, 50],
    [-1, 0],
    [125, 100],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
    [Number.NEGATIVE_INFINITY, 0],
  ])("%d gives %d", (value, want) => {
    expect(clampPercent(value)).toBe(want);
  });
});
